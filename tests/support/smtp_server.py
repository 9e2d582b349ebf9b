#!/usr/bin/python3
"""SMTP server of the integration tests: accepts mail on 127.0.0.1 and keeps it.

Each accepted message is written as STORE/NNNN.eml, byte for byte as it came
after DATA (dot-unstuffed), with its envelope in STORE/NNNN.json. The .json
file is written first and each file appears by rename, so whoever sees an .eml
file can read it and its envelope whole.

The server exits when its standard input reaches end of file, so the test
process that started it only has to keep a pipe open: when that process ends,
even by a crash, the server goes with it.
"""

import argparse
import asyncio
import json
import os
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
    args = parser.parse_args()

    # Plain-text AUTH without TLS is the point here; keep its warnings quiet.
    warnings.simplefilter("ignore")

    os.makedirs(args.store, exist_ok=True)
    handler = StoringHandler(args.store)
    authenticator = None
    if args.auth:
        user, _, password = args.auth.partition(":")
        authenticator = Authenticator(user, password)

    def factory():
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
        )

    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=args.port))
    print("listening on 127.0.0.1:%d" % args.port, flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
