#include "account/TCompte.h"

#include "account/AccountSettingNames.h"
#include "account/MessageListSink.h"
#include "net/TransferObserver.h"
#include "platform/IniFile.h"
#include "platform/PrivateFiles.h"
#include "platform/SettingsStore.h"
#include "platform/UserInterface.h"
#include "smtp/SmtpSubmission.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString DefaultAdresse = QStringLiteral("votre.nom@example.com");
const QString DefaultServeurPop3 = QStringLiteral("pop.example.com");
const QString DefaultServeurSmtp = QStringLiteral("smtp.example.com");

SilentUserInterface silentInterface;

bool isLetterKey(const QString& key) {
    if (key.size() != 36) {
        return false;
    }
    for (QChar c : key) {
        if (c.unicode() > 0x7f || !c.isLetter()) {
            return false;
        }
    }
    return true;
}

// The profile reader trims values at both ends, and the scrambled form of a
// password may begin or end with a character it strips (a blank, or the
// U+0085 and U+00A0 that scrambled bytes 0x85 and 0xA0 become). Such a value,
// or one with a double quote at an end, is written between double quotes, and
// reading takes one enclosing pair off. Every other value is written as
// before, so that files written earlier read as they always did.
bool trimmedAway(QChar c) {
    return QString(c).trimmed().isEmpty();
}

bool needsQuotes(const QString& value) {
    if (value.isEmpty()) {
        return false;
    }
    for (QChar c : {value.front(), value.back()}) {
        if (c == u'"' || trimmedAway(c)) {
            return true;
        }
    }
    return false;
}

QString quotedIfNeeded(const QString& value) {
    return needsQuotes(value) ? u'"' + value + u'"' : value;
}

QString unquoted(const QString& value) {
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

int knownAuthenticationMode(int mode) {
    return mode >= 0 && mode <= 2 ? mode : 1;
}

// A value this version does not know still asks for protection of some kind:
// the strictest one, rather than the clear text.
ServerEndpoint::Security knownSecurity(int value) {
    switch (value) {
    case int(ServerEndpoint::Security::None):
        return ServerEndpoint::Security::None;
    case int(ServerEndpoint::Security::StartTls):
        return ServerEndpoint::Security::StartTls;
    default:
        return ServerEndpoint::Security::Implicit;
    }
}

int knownPort(int port) {
    return port > 0 && port < 65536 ? port : 0;
}

} // namespace

TCompte::TCompte(UserInterface* userInterface, TConsole& console, const QString& storeRoot)
    : MainConsole(console), StoreRoot(storeRoot), Pop3(std::make_unique<Pop3Client>()),
      Smtp(std::make_unique<SmtpSubmission>()),
      ui(userInterface ? userInterface : &silentInterface) {
    // The account files, the address book and the rejection log sit at the
    // root, and each account's directory closes its mail to others: a store
    // of an earlier version is closed here, every account of it, once.
    PrivateFiles::makeDirectory(StoreRoot);
    PrivateFiles::tighten(StoreRoot);

    ListFont.font = QFont(QStringLiteral("Arial"));
    ListFont.font.setPointSize(8);
    NewMailFont = ListFont;
    NewMailFont.color = QColor(0, 0, 255);

    // The scrambling key is a setting so that a site can choose its own; the
    // default keeps account files written with it readable.
    scrambleKey = AccountSettings::DefaultPasswordKey;
    SettingsStore settings;
    if (settings.openKey(SettingsStore::ApplicationKey(), false)) {
        const auto stored = settings.readString(AccountSettings::PasswordKey);
        if (stored && isLetterKey(*stored)) {
            scrambleKey = *stored;
        }
    }
}

TCompte::~TCompte() = default;

void TCompte::ScramblePassword(QByteArray& bytes) const {
    const QByteArray key = scrambleKey.toLatin1();
    int p = 0;
    for (char& c : bytes) {
        const int k = p < key.size() ? static_cast<unsigned char>(key[p]) : 0;
        const char m = char(k & 0x0F);
        if ((c ^ m) != 0) {
            c = char(c ^ m);
        }
        if (k == 0) {
            p = 0;
        }
        ++p;
    }
}

// The scrambled bytes need not be valid UTF-8, so they are kept one character
// per byte; an ASCII password is stored exactly as its scrambled bytes.
QString TCompte::scrambledText(const QString& password) const {
    QByteArray bytes = password.toUtf8();
    ScramblePassword(bytes);
    return QString::fromLatin1(bytes);
}

QString TCompte::unscrambledText(const QString& stored) const {
    QByteArray bytes = stored.toLatin1();
    ScramblePassword(bytes);
    return QString::fromUtf8(bytes);
}

bool TCompte::IsValidAccountName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    // The account file's reader trims the name: one with a blank at an end
    // would come back naming another directory than the one made for it.
    if (name.trimmed() != name) {
        return false;
    }
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

bool TCompte::LoadAccount(const QString& ref) {
    const QString caption = QStringLiteral("Fichier configuration");
    QString path;
    if (ref.contains(QLatin1String(".tev"))) {
        path = ref;
    } else {
        if (!IsValidAccountName(ref)) {
            ui->showMessage(QStringLiteral("Nom de compte invalide : ") + ref, caption,
                            UserInterface::Icon::Error);
            return false;
        }
        path = StoreRoot + QLatin1Char('/') + ref + QStringLiteral(".tev");
    }
    if (!QFileInfo(path).isFile()) {
        ui->showMessage(QStringLiteral("Fichier ") + QDir::toNativeSeparators(path) +
                            QStringLiteral(" introuvable"),
                        QStringLiteral("Fichier configuration introuvable"),
                        UserInterface::Icon::Error);
        return false;
    }
    IniFile file(path);
    if (!file.loaded()) {
        ui->showMessage(QStringLiteral("Fichier ") + QDir::toNativeSeparators(path) +
                            QStringLiteral(" illisible"),
                        caption, UserInterface::Icon::Error);
        return false;
    }
    using namespace AccountFileKeys;
    const QString name = file.readString(Section, AccountFileKeys::NomDuCompte);
    if (!name.isEmpty() && !IsValidAccountName(name)) {
        ui->showMessage(QStringLiteral("Nom de compte invalide : ") + name, caption,
                        UserInterface::Icon::Error);
        return false;
    }

    NomPresente = file.readString(Section, AccountFileKeys::NomPresente);
    Adresse = file.readString(Section, AccountFileKeys::Adresse, DefaultAdresse);
    NomDuCompte = name;
    Password = unscrambledText(unquoted(file.readString(Section, AccountFileKeys::Password)));
    ServeurPop3 = file.readString(Section, AccountFileKeys::ServeurPop3, DefaultServeurPop3);
    ServeurSmtp = file.readString(Section, AccountFileKeys::ServeurSmtp, DefaultServeurSmtp);
    Redirection = file.readString(Section, AccountFileKeys::Redirection);
    Dictionnaire = file.readString(Section, AccountFileKeys::Dictionnaire);
    Smtp->authenticationMode =
        knownAuthenticationMode(file.readInteger(Section, AccountFileKeys::Authentification, 1));
    SecuritePop3 = knownSecurity(file.readInteger(Section, AccountFileKeys::SecuritePop3, 0));
    PortPop3 = knownPort(file.readInteger(Section, AccountFileKeys::PortPop3, 0));
    SecuriteSmtp = knownSecurity(file.readInteger(Section, AccountFileKeys::SecuriteSmtp, 0));
    PortSmtp = knownPort(file.readInteger(Section, AccountFileKeys::PortSmtp, 0));
    junkDays = qMax(0, file.readInteger(Section, AccountFileKeys::JoursIndesirables, 30));

    SetNomDuCompte(NomDuCompte);
    purgeJunk();
    if (MessageGrid) {
        ClearMessageList();
    }
    CurrentFolder.clear();
    return true;
}

bool TCompte::SaveAccount() {
    const QString caption = QStringLiteral("Enregistrement du compte");
    if (!IsValidAccountName(NomDuCompte)) {
        ui->showMessage(QStringLiteral("Nom de compte invalide : ") + NomDuCompte, caption,
                        UserInterface::Icon::Error);
        return false;
    }
    const QString path = StoreRoot + QLatin1Char('/') + NomDuCompte + QStringLiteral(".tev");
    IniFile file(path);
    using namespace AccountFileKeys;
    file.writeString(Section, AccountFileKeys::NomPresente, NomPresente);
    file.writeString(Section, AccountFileKeys::Adresse, Adresse);
    file.writeString(Section, AccountFileKeys::NomDuCompte, NomDuCompte);
    file.writeString(Section, AccountFileKeys::Password, quotedIfNeeded(scrambledText(Password)));
    file.writeString(Section, AccountFileKeys::ServeurPop3, ServeurPop3);
    file.writeString(Section, AccountFileKeys::ServeurSmtp, ServeurSmtp);
    file.writeString(Section, AccountFileKeys::Redirection, Redirection);
    file.writeString(Section, AccountFileKeys::Dictionnaire, Dictionnaire);
    file.writeInteger(Section, AccountFileKeys::Authentification, Smtp->authenticationMode);
    file.writeInteger(Section, AccountFileKeys::SecuritePop3, int(SecuritePop3));
    file.writeInteger(Section, AccountFileKeys::PortPop3, PortPop3);
    file.writeInteger(Section, AccountFileKeys::SecuriteSmtp, int(SecuriteSmtp));
    file.writeInteger(Section, AccountFileKeys::PortSmtp, PortSmtp);
    file.writeInteger(Section, AccountFileKeys::JoursIndesirables, junkDays);
    if (!file.save(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        ui->showMessage(QStringLiteral("Impossible d'écrire dans ") +
                            QDir::toNativeSeparators(path) + QStringLiteral("\n") +
                            file.errorString(),
                        caption, UserInterface::Icon::Error);
        return false;
    }
    return true;
}

void TCompte::SetNomPresente(const QString& value) {
    NomPresente = value;
    ApplyServerSettings();
}

void TCompte::SetAdresse(const QString& value) {
    Adresse = value;
    ApplyServerSettings();
}

void TCompte::SetPassword(const QString& value) {
    Password = value;
    ApplyServerSettings();
}

void TCompte::SetServeurPop3(const QString& value) {
    ServeurPop3 = value;
    ApplyServerSettings();
}

void TCompte::SetServeurSmtp(const QString& value) {
    ServeurSmtp = value;
    ApplyServerSettings();
}

void TCompte::SetSecuritePop3(ServerEndpoint::Security value) {
    SecuritePop3 = value;
    ApplyServerSettings();
}

void TCompte::SetPortPop3(int value) {
    PortPop3 = knownPort(value);
    ApplyServerSettings();
}

void TCompte::SetSecuriteSmtp(ServerEndpoint::Security value) {
    SecuriteSmtp = value;
    ApplyServerSettings();
}

void TCompte::SetPortSmtp(int value) {
    PortSmtp = knownPort(value);
    ApplyServerSettings();
}

bool TCompte::SetNomDuCompte(const QString& name) {
    if (name.isEmpty()) {
        NomDuCompte.clear();
        AccountDir.clear();
        InboxDir.clear();
        TempDir.clear();
        CurrentFolder.clear();
        return true;
    }
    const QString caption = QStringLiteral("Changement de nom de compte");
    if (!IsValidAccountName(name)) {
        ui->showMessage(QStringLiteral("Nom de compte invalide : ") + name, caption,
                        UserInterface::Icon::Error);
        return false;
    }
    const QString newDir = StoreRoot + QLatin1Char('/') + name;
    // Names that differ only in letter case still name two directories on a
    // case-sensitive file system, so any difference renames.
    if (!NomDuCompte.isEmpty() && NomDuCompte != name && !AccountDir.isEmpty()) {
        const bool caseOnly = NomDuCompte.compare(name, Qt::CaseInsensitive) == 0;
        bool renamed = false;
        if (caseOnly || !QFileInfo::exists(newDir)) {
            renamed = QDir().rename(AccountDir, newDir);
        }
        if (!renamed) {
            ui->showMessage(
                QStringLiteral("Vous messages n'ont pu être transférés de \n") +
                    QDir::toNativeSeparators(AccountDir) + QStringLiteral("\n vers \n") +
                    QDir::toNativeSeparators(newDir) +
                    QStringLiteral("\n Veuiller le faire manuellement par l'explorateur"),
                caption, UserInterface::Icon::Warning);
        }
    }
    NomDuCompte = name;
    AccountDir = newDir;
    InboxDir = AccountDir + QLatin1Char('/') + FolderNames::Inbox;
    PrivateFiles::makeDirectory(InboxDir);
    TempDir = AccountDir + QLatin1Char('/') + FolderNames::Temp;
    for (const QString& folder : {FolderNames::Temp, FolderNames::Sent, FolderNames::Trash,
                                  FolderNames::Drafts, FolderNames::Transit, FolderNames::Junk}) {
        PrivateFiles::makeDirectory(AccountDir + QLatin1Char('/') + folder);
    }
    // An account directory made by hand or brought from elsewhere is closed
    // as it is opened; one already private costs a look at its folders.
    PrivateFiles::tighten(AccountDir);
    ApplyServerSettings();
    return true;
}

void TCompte::SetRedirection(const QString& value) {
    Redirection = value;
}

void TCompte::SetDictionnaire(const QString& value) {
    Dictionnaire = value;
}

int TCompte::GetAuthentification() const {
    return Smtp->authenticationMode;
}

void TCompte::SetAuthentification(int mode) {
    Smtp->authenticationMode = mode;
}

// Older account files give a server that does not listen on the usual port
// as "host:port", the only way they had.
int TCompte::PortInServerName(const QString& server, QString* host) {
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int given = colon > 0 ? server.mid(colon + 1).toInt(&ok) : 0;
    if (ok && given > 0 && given < 65536 && !server.left(colon).contains(QLatin1Char(':'))) {
        *host = server.left(colon);
        return given;
    }
    *host = server;
    return 0;
}

void TCompte::ApplyServerSettings() {
    Pop3->userName = NomDuCompte;
    Pop3->password = Password;
    Pop3->endpoint.security = SecuritePop3;
    const int pop3Port = PortInServerName(ServeurPop3, &Pop3->endpoint.host);
    Pop3->endpoint.port = pop3Port > 0   ? pop3Port
                          : PortPop3 > 0 ? PortPop3
                                         : MailboxTransport::usualPortFor(SecuritePop3);
    Smtp->userName = NomDuCompte;
    Smtp->password = Password;
    Smtp->endpoint.security = SecuriteSmtp;
    const int smtpPort = PortInServerName(ServeurSmtp, &Smtp->endpoint.host);
    Smtp->endpoint.port = smtpPort > 0   ? smtpPort
                          : PortSmtp > 0 ? PortSmtp
                                         : SubmissionSettings::usualPortFor(SecuriteSmtp);
    Smtp->mailAgent = QStringLiteral("Tervane");
    bindClients();
}

QString TCompte::FromAddress() const {
    if (!NomPresente.isEmpty()) {
        return QLatin1Char('"') + NomPresente + QStringLiteral("\" <") + Adresse + QLatin1Char('>');
    }
    return QLatin1Char('<') + Adresse + QLatin1Char('>');
}

void TCompte::RequestStop() {
    StopRequested = true;
    Smtp->stop();
    if (receiving) {
        stopReception();
    }
}

void TCompte::SetFileProgress(ProgressIndicator* bar) {
    FileProgress = bar;
}
