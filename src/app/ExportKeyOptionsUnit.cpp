// The options of the evidence's keys (see ExportKeyOptionsUnit.h).
#include "ExportKeyOptionsUnit.h"

#include <QFile>

namespace {

// The secret key's password: --key-password-file FILE (its first line; "-": standard input)
// or the environment's AUDITOR_KEY_PASSWORD, so that it never stands in the process list.
QByteArray ReadKeyPassword(const TArgs& args)
{
    // The option wins over the environment, which is consulted only when --key-password-file is
    // not given.
    if (args.Has(QStringLiteral("key-password-file"))) {
        const QString path = args.Value(QStringLiteral("key-password-file"));
        // Value throws if --password-file was given twice. Both options set to "-" would read the
        // same standard input.
        if (path == u"-" && args.Value(QStringLiteral("password-file")) == u"-")
            throw TUsageError{QStringLiteral("--password-file - and --key-password-file - cannot both read standard input")};
        QFile file;
        // The comma operator sets the file name, then opens it; standard input is wrapped without
        // a name.
        const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                         : (file.setFileName(path), file.open(QIODevice::ReadOnly));
        if (!opened)
            throw TUsageError{
                QStringLiteral("cannot read the key's password file \"%1\": %2").arg(path, file.errorString())};
        // Only the first line is read. Trailing CR and LF are stripped, so "pw\r\n" gives "pw",
        // while other spaces are kept.
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // An empty first line is refused even if later lines hold text.
        if (line.isEmpty())
            throw TUsageError{QStringLiteral("the key's password file \"%1\" holds no password").arg(path)};
        return line;
    }
    // A variable that is set but empty counts as missing.
    if (qEnvironmentVariableIsSet("AUDITOR_KEY_PASSWORD") && !qEnvironmentVariableIsEmpty("AUDITOR_KEY_PASSWORD"))
        return qgetenv("AUDITOR_KEY_PASSWORD");
    throw TUsageError{QStringLiteral("the secret key's password is missing: --key-password-file FILE (\"-\": standard "
                                     "input) or the environment variable AUDITOR_KEY_PASSWORD")};
}

// Only `allowed` among the options given.
void OnlyThese(const TArgs& args, const QString& mode, std::initializer_list<const char*> allowed)
{
    // Each given option, by its long name, must appear in `allowed`. The first one that does not
    // names the error.
    for (const QString& given : args.Given()) {
        bool known = false;
        for (const char* name : allowed)
            known = known || given == QLatin1String(name);
        if (!known)
            throw TUsageError{QStringLiteral("%1 takes no --%2").arg(mode, given)};
    }
}

} // namespace

TRequest ReadKeygenRequest(const TArgs& args)
{
    OnlyThese(args, QStringLiteral("--keygen"), {"keygen", "key-file", "key-password-file", "quiet"});
    TRequest r;
    r.Keygen = true;
    // Required throws when --key-file is missing or empty, before any password is read.
    r.KeyFile = args.Required(QStringLiteral("key-file"));
    r.KeyPassword = ReadKeyPassword(args);
    r.Quiet = args.Has(QStringLiteral("quiet"));
    return r;
}

TRequest ReadVerifyRequest(const TArgs& args)
{
    OnlyThese(args, QStringLiteral("--verify"), {"verify", "public-key", "quiet"});
    TRequest r;
    r.VerifyDir = args.Required(QStringLiteral("verify"));
    // The value is empty when the option is absent. The Has check below separates that from an
    // explicitly empty --public-key.
    r.PublicKey = args.Value(QStringLiteral("public-key"));
    if (args.Has(QStringLiteral("public-key")) && r.PublicKey.isEmpty())
        throw TUsageError{QStringLiteral("--public-key is empty")};
    r.Quiet = args.Has(QStringLiteral("quiet"));
    return r;
}

TRequest ReadVerifyJournalRequest(const TArgs& args, const QStringList& positional)
{
    OnlyThese(args, QStringLiteral("--verify-journal"), {"verify-journal", "quiet"});
    // None or one positional argument is accepted. With none, value(0) leaves JournalFile empty.
    if (positional.size() > 1)
        throw TUsageError{QStringLiteral("--verify-journal takes one journal file, not \"%1\"").arg(positional.join(u' '))};
    TRequest r;
    r.VerifyJournal = true;
    r.JournalFile = positional.value(0);
    r.Quiet = args.Has(QStringLiteral("quiet"));
    return r;
}

void ReadSignKey(const TArgs& args, TRequest& r)
{
    // In --all mode only --key-file and --public-key are refused here.
    RefuseKeyOptions(args, QStringLiteral("--all"));
    if (!args.Has(QStringLiteral("sign-key"))) {
        // A password file with no --sign-key has nothing to unlock.
        if (args.Has(QStringLiteral("key-password-file")))
            throw TUsageError{QStringLiteral("--key-password-file goes with --sign-key or --keygen")};
        return;
    }
    r.SignKey = args.Required(QStringLiteral("sign-key"));
    r.KeyPassword = ReadKeyPassword(args);
}

void RefuseKeyOptions(const TArgs& args, const QString& mode)
{
    // Each key option paired with the request it belongs to, as used in the error text.
    const struct {
        const char* Option;
        const char* GoesWith;
    } bound[] = {
        {"key-file", "--keygen"},
        {"public-key", "--verify"},
        {"sign-key", "--all"},
        {"key-password-file", "--keygen or --all --sign-key"},
    };
    for (const auto& b : bound) {
        // For --all, entries whose GoesWith mentions "--all" (sign-key, key-password-file) are
        // skipped, since ReadSignKey handles them.
        if (mode == QLatin1String("--all") && QLatin1String(b.GoesWith).contains(QLatin1String("--all")))
            continue;
        if (args.Has(QLatin1String(b.Option)))
            throw TUsageError{QStringLiteral("--%1 goes with %2, not with %3")
                                  .arg(QLatin1String(b.Option), QLatin1String(b.GoesWith), mode)};
    }
}

QString PublicKeyFileOf(const QString& keyFile)
{
    // "a.key" gives "a.pub"; any other name keeps its suffix, so "a.sec" gives "a.sec.pub".
    if (keyFile.endsWith(QLatin1String(".key")))
        return keyFile.chopped(4) + QStringLiteral(".pub");
    return keyFile + QStringLiteral(".pub");
}
