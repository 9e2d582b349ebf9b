#!/usr/bin/python3
"""SMTP server of the integration tests: accepts mail on 127.0.0.1 and keeps it.

Each accepted message is written as STORE/NNNN.eml, byte for byte as it came
after DATA (dot-unstuffed), with its envelope in STORE/NNNN.json. The .json
file is written first and each file appears by rename, so whoever sees an .eml
file can read it and its envelope whole.

With --tls-cert and --tls-key, the port offers STARTTLS as well (a client
may still stay in clear), and --tls-port listens for TLS from the first byte,
both with that certificate.

The server exits when its standard input reaches end of file, so the test
process that started it only has to keep a pipe open: when that process ends,
even by a crash, the server goes with it.
"""

import argparse
import asyncio
import json
import os
import ssl
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class StoringHandler:
    def __init__(self, store):
        self.store = store
        self.count = 0
        for name in os.listdir(store):
            stem, _, ext = name.partition(".")
            if ext == "eml" and stem.isdigit():
                self.count = max(self.count, int(stem))

    def _write(self, path, data):
        temporary = path + ".tmp"
        with open(temporary, "wb") as f:
            f.write(data)
        os.rename(temporary, path)

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.store, "%04d" % self.count)
        mail_from = envelope.mail_from
        envelope_json = {
            "mail_from": mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            # Whether the message came over TLS (STARTTLS or the TLS port).
            "tls": server.transport.get_extra_info("sslcontext") is not None,
        }
        self._write(stem + ".json", json.dumps(envelope_json).encode("utf-8"))
        self._write(stem + ".eml", envelope.original_content or b"")
        return "250 2.0.0 Message accepted"


class Authenticator:
    def __init__(self, user, password):
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = auth_data.login == self.user and auth_data.password == self.password
        return AuthResult(success=ok, handled=False)


def exit_when_stdin_closes():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--store", required=True)
    parser.add_argument("--auth", metavar="USER:PASSWORD",
                        help="offer AUTH LOGIN and PLAIN with these credentials")
    parser.add_argument("--auth-optional", action="store_true",
                        help="with --auth, still accept mail from unauthenticated clients")
    parser.add_argument("--max-size", type=int, default=64 * 1024 * 1024)
    parser.add_argument("--banner", default="Tervane test SMTP",
                        help="text after the host name in the 220 greeting")
    parser.add_argument("--tls-cert", help="PEM certificate for STARTTLS and --tls-port")
    parser.add_argument("--tls-key", help="its PEM key")
    parser.add_argument("--tls-port", type=int,
                        help="a second port, with TLS from the first byte")
    args = parser.parse_args()

    # Plain-text AUTH without TLS is the point here; keep its warnings quiet.
    warnings.simplefilter("ignore")

    os.makedirs(args.store, exist_ok=True)
    handler = StoringHandler(args.store)
    authenticator = None
    if args.auth:
        user, _, password = args.auth.partition(":")
        authenticator = Authenticator(user, password)

    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)

    def factory(starttls=True):
        return SMTP(
            handler,
            # Fixed names: the default asks the resolver for this host's name,
            # which can hang on a machine without DNS.
            hostname="smtp.test.localhost",
            ident=args.banner,
            data_size_limit=args.max_size,
            authenticator=authenticator,
            auth_required=authenticator is not None and not args.auth_optional,
            # aiosmtpd offers AUTH only over TLS unless told otherwise; without
            # --auth, leaving that on is what keeps AUTH out of the EHLO reply.
            auth_require_tls=authenticator is None,
            # On the TLS port the connection is encrypted already.
            tls_context=tls if starttls else None,
        )

    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    servers = [loop.run_until_complete(loop.create_server(factory, host="127.0.0.1",
                                                          port=args.port))]
    print("listening on 127.0.0.1:%d" % args.port, flush=True)
    if tls is not None and args.tls_port:
        servers.append(loop.run_until_complete(loop.create_server(
            lambda: factory(starttls=False), host="127.0.0.1", port=args.tls_port, ssl=tls)))
        print("listening with TLS on 127.0.0.1:%d" % args.tls_port, flush=True)
    try:
        loop.run_forever()
    finally:
        for server in servers:
            server.close()


if __name__ == "__main__":
    main()
