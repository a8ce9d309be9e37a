/*
 * Holds the service's accounts in memory and answers sign-ins, control requests and IM logins from
 * them. A request enters `handle`, which offers it to the login, control, security and code
 * endpoints in turn. Accounts sit in a hash by uid, with a list beside it for the order they were
 * added. A sign-in issues a token whose digest later proves the caller, both in request headers
 * and at the IM login. `save` writes the accounts to a JSON file once `useDataFolder` has set one;
 * loading replaces what is in memory, so that call belongs before `seedDemo`.
 */
#include "devservice/account_endpoints.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "app/im/im_client_platform.h"
#include "devservice/contact_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/private_file.h"

namespace {

// A file with any other version is refused by `load`, so a change of this number shuts out
// existing files.
constexpr int kFileVersion = 1;
// Applies to newly set passwords. The count is stored with each hash, so changing it here leaves
// existing passwords working.
constexpr int kPbkdf2Iterations = 60000;
constexpr int kSaltBytes = 16;
// `load` refuses hashes of another length, so existing files depend on this value.
constexpr int kHashBytes = 32;
constexpr int kReloginBytes = 24;

const QString kBadCredentials = QStringLiteral("手机号或密码错误");
const QString kReloginRefused = QStringLiteral("登录已失效，请重新登录");
const QString kUnsupportedType = QStringLiteral("暂不支持该登录方式");
const QString kBadRequest = QStringLiteral("请求参数错误");

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    // Fills whole 32-bit words, so `n` must be a multiple of 4 or the last bytes stay
    // uninitialised. The sizes in use fit: 16 bytes are 4 words and 24 bytes are 6.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), n / 4);
    return bytes;
}

QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                                     reinterpret_cast<unsigned char *>(out.data()));
    // A failed derivation gives an empty array, which `sameBytes` never accepts as a match.
    return ok == 1 ? out : QByteArray();
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // `CRYPTO_memcmp` takes the same time wherever the bytes differ, but it needs equal lengths,
    // hence the size test first. Two empty arrays count as different.
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

// Tokens and re-login credentials are long random texts: a plain digest keeps them unrecoverable.
QByteArray digestOf(const QString &secret)
{
    // The hex form has 64 characters, the length `digestsFrom` insists on when the file is read
    // back.
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The user a session id names: the desktop prefix and "_" dropped, any other text taken as the id itself.
QString uidOfSession(const QString &session)
{
    const QString prefix = ImClientPlatform::desktop.prefix() + QLatin1Char('_');
    return session.startsWith(prefix) ? session.mid(prefix.size()) : session;
}

QString imAcceptance()
{
    Json reply = Json::object();
    reply["code"] = 0;
    reply["firstLoginTime"] = QDateTime::currentMSecsSinceEpoch();
    return json_util::dump(reply);
}

Json digestsJson(const QSet<QByteArray> &digests)
{
    // A QSet has no stable order; sorting makes the same set produce the same file text.
    QList<QByteArray> sorted(digests.cbegin(), digests.cend());
    std::sort(sorted.begin(), sorted.end());
    Json out = Json::array();
    for (const QByteArray &d : sorted)
        out.push_back(QString::fromLatin1(d));
    return out;
}

// Returns nullopt for anything but an array of 64-character texts. An empty array is valid and
// gives an empty set, while a missing key arrives here as null and is refused.
std::optional<QSet<QByteArray>> digestsFrom(const Json &array)
{
    if (!array.is_array())
        return std::nullopt;
    QSet<QByteArray> out;
    for (const Json &d : array) {
        if (!d.is_string() || d.get<std::string>().size() != 64)
            return std::nullopt;
        out.insert(QByteArray::fromStdString(d.get<std::string>()));
    }
    return out;
}

DevService::Reply controlReply(int status, const Json &body)
{
    return DevService::jsonReply(body, status);
}

DevService::Reply controlError(int status, const QString &error)
{
    return controlReply(status, Json{{"error", error}});
}

struct SwitchName {
    AccountEndpoints::LoginSwitch mode;
    const char *name;
};
// The control route finds a switch by these names, so a new mode needs a row here before it can be
// set that way. The names are matched case-sensitively.
constexpr SwitchName kSwitchNames[] = {
    {AccountEndpoints::LoginSwitch::normal, "normal"},
    {AccountEndpoints::LoginSwitch::reject, "reject"},
    {AccountEndpoints::LoginSwitch::abort, "abort"},
    {AccountEndpoints::LoginSwitch::hold, "hold"},
    {AccountEndpoints::LoginSwitch::noToken, "no-token"},
    {AccountEndpoints::LoginSwitch::emptyToken, "empty-token"},
};

} // namespace

const QList<AccountEndpoints::DemoAccount> &AccountEndpoints::demoAccounts()
{
    static const QList<DemoAccount> accounts{
        {"20001", "13800000001", "telvi2026", "林晓雨", "linxiaoyu"},
        {"20002", "13800000002", "telvi2026", "陈思远", "chensiyuan"},
    };
    return accounts;
}

AccountEndpoints &AccountEndpoints::of(DevService &dev)
{
    // The constructor makes the object a child of `dev`, so the next call finds it again: one
    // instance per service, deleted along with it.
    auto *existing = dev.findChild<AccountEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new AccountEndpoints(dev);
}

AccountEndpoints::AccountEndpoints(DevService &dev)
    : QObject(&dev), m_dev(dev), m_rejectMessage(QStringLiteral("登录失败，请稍后重试"))
{
}

void AccountEndpoints::installImLoginCheck(DevService &dev)
{
    DevService *service = &dev;
    // The handler looks the endpoints up at each login instead of holding a reference, so they
    // need not exist yet when it is installed.
    dev.im().setLoginHandler([service](int connection, const Json &loginInfo) -> std::optional<QString> {
        return AccountEndpoints::of(*service).checkImLogin(connection, loginInfo);
    });
}

// ---- Accounts ----------------------------------------------------------------------------------

AccountEndpoints::Stored &AccountEndpoints::put(const QString &uid, const QString &phone,
                                                const QString &password, const QString &nickname,
                                                const QString &accountNumber)
{
    // Adding an existing uid starts from a blank record: its tokens, re-login credentials and
    // cancelled mark are gone, but it keeps its old place in `m_order`. Callers save afterwards.
    Stored stored;
    stored.account = Account{uid, phone, nickname, accountNumber, {}};
    stored.password.salt = randomBytes(kSaltBytes);
    stored.password.iterations = kPbkdf2Iterations;
    stored.password.hash = pbkdf2(password, stored.password.salt, stored.password.iterations);
    if (!m_accounts.contains(uid))
        m_order.append(uid);
    return *m_accounts.insert(uid, stored);
}

QString AccountEndpoints::addUser(const QString &uid, const QString &phone, const QString &password,
                                  const QString &nickname)
{
    put(uid, phone, password, nickname, uid);
    // Adding a user also signs the user in once, so the caller has a token to use straight away.
    return issueToken(uid); // saves
}

QString AccountEndpoints::issueToken(const QString &uid)
{
    auto it = m_accounts.find(uid);
    if (it == m_accounts.end())
        return QString();
    // Unguessable, and distinct per sign-in so that an old token can be told from a new one.
    const QString token =
        QStringLiteral("tk%1-%2").arg(++m_nextToken).arg(QUuid::createUuid().toString(QUuid::Id128));
    // The text itself is kept only in memory; the file gets the digest. The counter is not saved
    // either, so across restarts it is the UUID part that keeps tokens distinct.
    it->account.tokens.append(token);
    it->tokenDigests.insert(digestOf(token));
    save();
    return token;
}

// Returns a copy, so changing it does not touch the stored account. Unlike the credential checks
// below, it also answers for cancelled accounts.
std::optional<AccountEndpoints::Account> AccountEndpoints::account(const QString &uid) const
{
    auto it = m_accounts.find(uid);
    if (it == m_accounts.end())
        return std::nullopt;
    return it->account;
}

// Checks against the digests and not `account.tokens`, because that list is empty after a load
// while the digests are restored.
bool AccountEndpoints::tokenValid(const QString &uid, const QString &token) const
{
    auto it = m_accounts.find(uid);
    return it != m_accounts.end() && !it->cancelled && !token.isEmpty() &&
           it->tokenDigests.contains(digestOf(token));
}

// Takes the identity from the `uid` and `satoken` headers together, and returns an empty text
// unless the token belongs to that uid.
QString AccountEndpoints::signedInCaller(const DevService::Request &request) const
{
    const QString uid = QString::fromUtf8(request.header("uid"));
    return !uid.isEmpty() && tokenValid(uid, QString::fromUtf8(request.header("satoken"))) ? uid : QString();
}

QString AccountEndpoints::callerOf(const DevService::Request &request, const QString &named) const
{
    // With no accounts set up, the user named in the request is believed. As soon as one account
    // exists, the headers have to prove the caller.
    return accountCount() == 0 ? named : signedInCaller(request);
}

bool AccountEndpoints::passwordMatches(const QString &uid, const QString &password) const
{
    auto it = m_accounts.find(uid);
    if (it == m_accounts.end() || it->cancelled || password.isEmpty())
        return false;
    const Secret &secret = it->password;
    // Derives with the salt and iteration count stored for this account, not with the current
    // constants.
    return sameBytes(pbkdf2(password, secret.salt, secret.iterations), secret.hash);
}

// Several credentials can be valid at once, one for each sign-in by password or code, until
// `changePassword` clears them.
bool AccountEndpoints::reloginValid(const QString &uid, const QString &userPsw) const
{
    auto it = m_accounts.find(uid);
    return it != m_accounts.end() && !it->cancelled && !userPsw.isEmpty() &&
           it->reloginDigests.contains(digestOf(userPsw));
}

// Returns false, changing nothing, for an unknown uid or an empty new password.
bool AccountEndpoints::changePassword(const QString &uid, const QString &newPassword)
{
    auto it = m_accounts.find(uid);
    if (it == m_accounts.end() || newPassword.isEmpty())
        return false;
    // A fresh salt with each change, so setting the same password again still gives a different
    // hash.
    it->password.salt = randomBytes(kSaltBytes);
    it->password.iterations = kPbkdf2Iterations;
    it->password.hash = pbkdf2(newPassword, it->password.salt, it->password.iterations);
    // An installation that kept the old credential must sign in with the new password.
    it->reloginDigests.clear();
    save();
    return true;
}

// Sets only what a rejected login answers; the rejecting itself starts with the `reject` switch.
void AccountEndpoints::setRejection(std::int64_t status, const QString &message)
{
    m_rejectStatus = status;
    m_rejectMessage = message;
}

// The pointer leads into `m_accounts` and is good only until an account is added or removed.
// Returns null for an empty or unknown phone.
AccountEndpoints::Stored *AccountEndpoints::byPhone(const QString &phone)
{
    if (phone.isEmpty())
        return nullptr;
    // The latest account added with a phone answers for it.
    for (auto uid = m_order.crbegin(); uid != m_order.crend(); ++uid) {
        // Cancelled accounts are passed over: if A and then B were added with one phone, B answers
        // for it, and A does again once B is cancelled.
        auto it = m_accounts.find(*uid);
        if (it != m_accounts.end() && !it->cancelled && it->account.phone == phone)
            return &*it;
    }
    return nullptr;
}

QString AccountEndpoints::newRelogin(Stored &stored)
{
    // 24 random bytes become 32 characters without padding. The text is returned just this once
    // and only its digest is kept; the caller has to save.
    const QString credential = QString::fromLatin1(
        randomBytes(kReloginBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    stored.reloginDigests.insert(digestOf(credential));
    return credential;
}

// ---- Endpoints ---------------------------------------------------------------------------------

std::optional<DevService::Reply> AccountEndpoints::handle(const DevService::Request &request)
{
    if (request.path == QLatin1String(kLoginPath))
        return handleLogin(request);
    if (request.path.startsWith(QLatin1String(kControlPrefix)))
        return handleControl(request);
    // The security endpoints come before the code endpoints; whichever returns a reply first ends
    // the search, and nullopt from both passes the request on.
    if (auto reply = handleSecurity(request))
        return reply;
    return handleCodes(request);
}

std::optional<DevService::Reply> AccountEndpoints::handleLogin(const DevService::Request &request)
{
    // Stays empty as long as nothing has refused the login; the success reply is built only in
    // that case.
    std::optional<DevService::Reply> reply;
    if (m_switch == LoginSwitch::abort) {
        DevService::Reply dropped;
        dropped.abort = true;
        return dropped;
    }
    // Decided before the parameters are read, so a forced rejection spends no SMS code and
    // registers nobody.
    if (m_switch == LoginSwitch::reject) {
        reply = m_dev.envelopeReply(m_rejectStatus, std::nullopt, m_rejectMessage);
    } else if (!request.newData || !request.newData->is_object()) {
        // The login travels only in the envelope; anything else is a client fault.
        reply = m_dev.envelopeReply(kRefusedStatus, std::nullopt, kBadRequest);
    } else {
        const Json &params = *request.newData;
        const QString type = json_util::text(params, "loginType");
        const QString phone = json_util::text(params, "loginName");
        const QString secret = json_util::text(params, "loginPsw");
        Stored *stored = byPhone(phone);
        QString relogin;
        if (type == QLatin1String("1")) {
            // One message for an unknown phone and a wrong password: the reply tells no one which phones
            // exist.
            if (!stored || !passwordMatches(stored->account.uid, secret))
                reply = m_dev.envelopeReply(kRefusedStatus, std::nullopt, kBadCredentials);
            else
                relogin = newRelogin(*stored);
        } else if (type == QLatin1String("2")) {
            // May replace `stored`: a registration arrives with no account for the phone and
            // leaves with the new one.
            reply = codeLogin(params, stored);
            if (!reply)
                relogin = newRelogin(*stored);
        } else if (type == QLatin1String("3")) {
            // The client gets back the credential it sent, so repeated automatic sign-ins do not
            // pile up new digests.
            if (!stored || !reloginValid(stored->account.uid, secret))
                reply = m_dev.envelopeReply(kRefusedStatus, std::nullopt, kReloginRefused);
            else
                relogin = secret;
        } else {
            reply = m_dev.envelopeReply(kRefusedStatus, std::nullopt, kUnsupportedType);
        }
        // `stored` is not null here, because the branches that leave `reply` empty have found or
        // created an account.
        if (!reply) {
            const Account &account = stored->account;
            Json authed = Json::object();
            authed["user_uid"] = account.uid;
            // `emptyToken` sends both keys with empty texts, while `noToken` leaves them out
            // altogether. Neither issues a token; the remaining modes do.
            if (m_switch == LoginSwitch::emptyToken) {
                authed["token"] = "";
                authed["satoken"] = "";
            } else if (m_switch != LoginSwitch::noToken) {
                const QString token = issueToken(account.uid);
                authed["token"] = token;
                authed["satoken"] = token;
            }
            authed["phone"] = account.phone;
            authed["userPsw"] = relogin;
            authed["nickname"] = account.nickname;
            authed["accountNumber"] = account.accountNumber;
            // What the profile pages changed since (nickname, sex, birthday, signature, VIP level, switches)
            // comes with the sign-in, as the profile reload answers it; the session's own keys stay.
            if (const std::optional<Json> profile = m_dev.userRecord(account.uid)) {
                for (const auto &item : profile->items()) {
                    const std::string &key = item.key();
                    // Profile values override nickname and account number but not these keys.
                    // Without the filter, a token in the record could slip into the reply when the
                    // switch is `noToken`.
                    if (key != "user_uid" && key != "token" && key != "satoken" && key != "phone" &&
                        key != "userPsw")
                        authed[key] = item.value();
                }
            }
            Json data = Json::object();
            data["update_info"] = nullptr;
            // The sign-in data goes out as JSON text inside the JSON reply, not as a nested
            // object.
            data["authed_info"] = json_util::dump(authed);
            // `newRelogin` only changes memory. `issueToken` would save it too, but it is skipped
            // for the two switches without a token.
            save();
            reply = m_dev.envelopeReply(10000, data);
        }
    }
    // Set on refusals as well as on successes. The reply has a value on every path that gets here.
    reply->hold = m_switch == LoginSwitch::hold;
    return reply;
}

std::optional<DevService::Reply> AccountEndpoints::handleControl(const DevService::Request &request)
{
    // What follows the prefix is cut at the slashes, so `20001/password` becomes the two segments
    // `20001` and `password`.
    const QStringList segments = request.path.mid(int(qstrlen(kControlPrefix))).split(QLatin1Char('/'));
    const bool post = request.method == "POST";
    // A missing or non-object body turns into an empty object, so the fields read as empty and the
    // checks below answer with their own errors.
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    auto field = [&](const char *key) { return json_util::idText(body, key); };

    if (segments == QStringList{QStringLiteral("list")}) {
        Json users = Json::array();
        // `m_order` gives the listing its order, oldest first; cancelled accounts are listed too.
        for (const QString &uid : std::as_const(m_order)) {
            const Account &a = m_accounts[uid].account;
            users.push_back(Json{{"uid", a.uid},
                                 {"phone", a.phone},
                                 {"nickname", a.nickname},
                                 {"accountNumber", a.accountNumber}});
        }
        return controlReply(200, Json{{"users", users}});
    }
    if (segments == QStringList{QStringLiteral("add")}) {
        if (!post)
            return controlError(405, QStringLiteral("POST only"));
        const QString uid = field("uid");
        const QString phone = field("phone");
        const QString password = field("password");
        if (uid.isEmpty() || phone.isEmpty() || password.isEmpty())
            return controlError(400, QStringLiteral("uid, phone and password are required"));
        const QString nickname = field("nickname");
        // Without a nickname the uid takes its place. An existing uid is not refused: the account
        // is replaced.
        const QString token = addUser(uid, phone, password, nickname.isEmpty() ? uid : nickname);
        return controlReply(200, Json{{"uid", uid}, {"token", token}});
    }
    if (segments.size() == 2 && segments[1] == QLatin1String("password") && !segments[0].isEmpty()) {
        if (!post)
            return controlError(405, QStringLiteral("POST only"));
        // Checked first so that an unknown user gives 404; after that, a false from
        // `changePassword` can only mean an empty password.
        if (!hasAccount(segments[0]))
            return controlError(404, QStringLiteral("no such user"));
        if (!changePassword(segments[0], field("password")))
            return controlError(400, QStringLiteral("password is required"));
        return controlReply(200, Json{{"uid", segments[0]}});
    }
    if (segments == QStringList{QStringLiteral("sms")})
        return smsControl(request);
    if (segments == QStringList{QStringLiteral("real-name-verdict")})
        return realNameControl(request);
    if (segments == QStringList{QStringLiteral("login-switch")}) {
        if (!post)
            return controlError(405, QStringLiteral("POST only"));
        const QString name = field("switch");
        for (const auto &[mode, switchName] : kSwitchNames) {
            if (name == QLatin1String(switchName)) {
                setLoginSwitch(mode);
                // The rejection changes only if the body mentions it. A body with just `status`
                // keeps the earlier message, while one with just `msg` sets the status back to
                // `kRefusedStatus`.
                if (body.contains("status") || body.contains("msg")) {
                    setRejection(json_util::integer(body, "status", kRefusedStatus),
                                 json_util::text(body, "msg", m_rejectMessage));
                }
                return controlReply(200, Json{{"switch", switchName}});
            }
        }
        return controlError(400, QStringLiteral("unknown switch"));
    }
    return controlError(404, QStringLiteral("no such control route"));
}

// ---- IM login ----------------------------------------------------------------------------------

QString AccountEndpoints::checkImLogin(int connection, const Json &loginInfo) const
{
    // A service without accounts accepts any IM login, in line with `callerOf`.
    if (m_accounts.isEmpty())
        return imAcceptance();
    const QString uid = uidOfSession(m_dev.im().sessionOf(connection));
    // The session the frame came from must be the user the login names: otherwise a valid token of one user
    // would receive another user's frames.
    const QString named = uidOfSession(json_util::text(loginInfo, "loginUserId"));
    // The refusal is an ordinary reply with its own code. An empty uid, from a connection without
    // a session, is refused before the names are compared.
    if (uid.isEmpty() || named != uid || !tokenValid(uid, json_util::text(loginInfo, "loginToken")))
        return json_util::dump(Json{{"code", kImLoginRefused}});
    return imAcceptance();
}

// ---- Demo accounts -----------------------------------------------------------------------------

Json AccountEndpoints::newProfileRecord(const Account &account)
{
    Json record = Json::object();
    record["user_uid"] = account.uid;
    record["nickname"] = account.nickname;
    record["phone"] = account.phone;
    record["accountNumber"] = account.accountNumber;
    // The switches are the text "1", not numbers or booleans.
    record["allowNicknameSearch"] = "1";
    record["allowPhoneSearch"] = "1";
    record["addMethodGroup"] = "1";
    record["addMethodCard"] = "1";
    record["addMethodQr"] = "1";
    return record;
}

void AccountEndpoints::seedDemo()
{
    bool added = false;
    for (const DemoAccount &demo : demoAccounts()) {
        const QString uid = QString::fromUtf8(demo.uid);
        // An account already loaded from the file is left alone, so a changed password or phone
        // survives a restart.
        if (!hasAccount(uid)) {
            put(uid, QString::fromUtf8(demo.phone), QString::fromUtf8(demo.password),
                QString::fromUtf8(demo.nickname), QString::fromUtf8(demo.accountNumber));
            added = true;
        }
    }
    // Every account is a user others can find; a profile kept from an earlier run stays as it was changed.
    ContactEndpoints &contacts = ContactEndpoints::of(m_dev);
    for (const QString &uid : std::as_const(m_order)) {
        const Stored &stored = m_accounts[uid];
        if (!stored.cancelled && !contacts.hasUser(uid))
            contacts.addUser(newProfileRecord(stored.account));
    }
    contacts.flush();
    const QList<DemoAccount> &demo = demoAccounts();
    for (const DemoAccount &a : demo) {
        for (const DemoAccount &b : demo) {
            // Both loops cover all demo accounts, so a pair comes up in both directions: 20001
            // with 20002, then 20002 with 20001. Friendships that exist already are skipped.
            if (qstrcmp(a.uid, b.uid) != 0 &&
                !contacts.isFriend(QString::fromUtf8(a.uid), QString::fromUtf8(b.uid)))
                contacts.addFriend(QString::fromUtf8(a.uid), QString::fromUtf8(b.uid));
        }
    }
    if (added)
        save();
}

// ---- Data file ---------------------------------------------------------------------------------

bool AccountEndpoints::useDataFolder(const QString &folder, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the data folder"));
    const QString file = QDir(folder).filePath(QLatin1String(kDataFileName));
    // A file that cannot be read stops here, before `m_dataFile` is set, so no later `save` can
    // write over it.
    if (QFileInfo::exists(file) && !load(file, error))
        return false;
    m_dataFile = file;
    // Writes at once, so a new folder gets its file straight away, holding the accounts already in
    // memory.
    save();
    return true;
}

void AccountEndpoints::save() const
{
    // Without a data folder the accounts live only in memory, and the many calls to `save` do
    // nothing.
    if (m_dataFile.isEmpty())
        return;
    Json accounts = Json::array();
    // Written in the order of adding, which `load` restores; `byPhone` depends on it to choose
    // between accounts sharing a phone.
    for (const QString &uid : m_order) {
        const Stored &s = m_accounts[uid];
        Json entry = Json::object();
        entry["uid"] = s.account.uid;
        entry["phone"] = s.account.phone;
        entry["nickname"] = s.account.nickname;
        entry["accountNumber"] = s.account.accountNumber;
        entry["password"] = Json{{"scheme", "pbkdf2-sha256"},
                                 {"iterations", s.password.iterations},
                                 {"salt", QString::fromLatin1(s.password.salt.toBase64())},
                                 {"hash", QString::fromLatin1(s.password.hash.toBase64())}};
        // Digests only: tokens handed out before a restart must stay valid (the client keeps its login and
        // signs in to IM with the stored token), but the file must not give them away.
        entry["tokenDigests"] = digestsJson(s.tokenDigests);
        entry["reloginDigests"] = digestsJson(s.reloginDigests);
        // Written only when true; `load` reads a missing key as not cancelled.
        if (s.cancelled)
            entry["cancelled"] = true;
        accounts.push_back(entry);
    }
    Json root = Json::object();
    root["version"] = kFileVersion;
    root["accounts"] = accounts;

    private_file::write(m_dataFile, json_util::dumpUtf8(root));
}

// All or nothing: one malformed account fails the whole file, and the accounts in memory stay as
// they were.
bool AccountEndpoints::load(const QString &file, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(file));
    const std::optional<Json> root = json_util::parse(in.readAll());
    // (A const lookup of a missing key is undefined in the JSON library, hence contains() first.)
    if (!root || !root->is_object() || json_util::integer(*root, "version") != kFileVersion ||
        !root->contains("accounts") || !root->at("accounts").is_array())
        return fail(QStringLiteral("%1 is not an account file").arg(file));

    QHash<QString, Stored> accounts;
    QStringList order;
    for (const Json &entry : root->at("accounts")) {
        const auto bad = [&] { return fail(QStringLiteral("%1 holds a malformed account").arg(file)); };
        if (!entry.is_object())
            return bad();
        const json_util::Strict<QString> uid = json_util::strictText(entry, "uid");
        // A uid that is missing, empty, not a text or already read makes the file malformed; a
        // duplicate would otherwise appear twice in the order list.
        if (!uid.ok() || !uid.present() || uid.value->isEmpty() || accounts.contains(*uid.value))
            return bad();
        const Json &password = entry.value("password", Json());
        if (!password.is_object() || json_util::text(password, "scheme") != QLatin1String("pbkdf2-sha256"))
            return bad();
        Stored stored;
        stored.account = Account{*uid.value,
                                 json_util::text(entry, "phone"),
                                 json_util::text(entry, "nickname"),
                                 json_util::text(entry, "accountNumber"),
                                 {}};
        // Any positive count is accepted, since `passwordMatches` derives with the stored one.
        stored.password.iterations = int(json_util::integer(password, "iterations"));
        stored.password.salt = QByteArray::fromBase64(json_util::text(password, "salt").toLatin1());
        stored.password.hash = QByteArray::fromBase64(json_util::text(password, "hash").toLatin1());
        const auto tokens = digestsFrom(entry.value("tokenDigests", Json()));
        const auto relogins = digestsFrom(entry.value("reloginDigests", Json()));
        if (stored.password.iterations <= 0 || stored.password.salt.isEmpty() ||
            stored.password.hash.size() != kHashBytes || !tokens || !relogins)
            return bad();
        stored.tokenDigests = *tokens;
        stored.reloginDigests = *relogins;
        // Only a JSON `true` counts; any other value leaves the account active.
        stored.cancelled = entry.value("cancelled", Json(false)) == Json(true);
        order.append(stored.account.uid);
        accounts.insert(stored.account.uid, stored);
    }
    // Replaced only now that the last entry has passed. Hash and order list change together,
    // because other methods look up each uid of the list in the hash.
    m_accounts = accounts;
    m_order = order;
    return true;
}
