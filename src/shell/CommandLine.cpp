/*
 * Turns the argument list into a CommandLine with QCommandLineParser. A parse error, help or
 * version ends the parse early. Otherwise it records the scenario option, the probe flag and every
 * positional link. Positional arguments must carry the program's scheme: an argument without it
 * fails the whole run, while one with it that strict URL parsing rejects is kept in invalidLinks.
 * scenarioPath picks the option, then the environment, then the default. scenarioProblem accepts
 * only a readable file holding a JSON object, and places a JSON error at a line and column.
 */
#include "shell/CommandLine.h"

#include "common/SetupPermissions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quillora {

namespace {

const QLatin1String kScheme("quillora");

bool hasProgramScheme(const QString& argument)
{
    return argument.startsWith(kScheme, Qt::CaseInsensitive) && argument.mid(kScheme.size(), 1) == QLatin1String(":");
}

// The parser reports a byte offset into the file; people look for a line and a column (counted
// in characters, from 1).
QString lineAndColumn(const QByteArray& data, qsizetype offset)
{
    // Clamping keeps an offset outside the data from slicing past either end.
    offset = qBound(qsizetype(0), offset, data.size());
    const QByteArrayView before(data.constData(), offset);
    // lastIndexOf gives -1 when there is no newline, so the first line starts at 0.
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const qsizetype line = before.count('\n') + 1;
    // The column counts code points of the decoded line prefix, not bytes: for the bytes "ab\né"
    // with offset 5, the line is 2 and "é" (two bytes) counts once, giving column 2.
    const qsizetype column = QString::fromUtf8(before.sliced(lineStart)).toUcs4().size() + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillora, a keyboard-and-trackpad navigation utility, running on a simulated desktop."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption scenario(
        QStringLiteral("scenario"),
        QStringLiteral("The simulated desktop to run on, a JSON file (default: $QUILLORA_SCENARIO, else the demo "
                       "desktop)."),
        QStringLiteral("file"));
    // QCommandLineParser adds the dashes itself, so the probe flag is passed without its first two
    // characters.
    const QCommandLineOption probe(
        SetupPermissions::probeFlag().mid(2),
        QStringLiteral("Print granted or denied for the Screen Recording permission and exit."));
    parser.addOptions({scenario, probe, help, version});
    parser.addPositionalArgument(
        QStringLiteral("links"),
        QStringLiteral("Links of the program's own scheme to open, such as quillora://settings. When the program runs "
                       "already, they go to the running copy."),
        QStringLiteral("[links...]"));

    CommandLine result;
    // An unknown option or an option missing its value ends here with the parser's own message,
    // and nothing else is filled in.
    if (!parser.parse(arguments)) {
        result.action = Action::Fail;
        result.error = parser.errorText();
        return result;
    }
    // Checked before version and before the links, so "--help notalink" shows help instead of
    // failing.
    if (parser.isSet(help)) {
        result.action = Action::ShowHelp;
        // Any "<executable_name>" in the help becomes the file name of the first argument with its
        // path stripped, or "quillora" for an empty list.
        const QString name = arguments.isEmpty() ? QStringLiteral("quillora") : QFileInfo(arguments.first()).fileName();
        result.helpText = parser.helpText().replace(QLatin1String("<executable_name>"), name);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::ShowVersion;
        return result;
    }
    result.scenarioOption = parser.value(scenario);
    result.checkScreenRecording = parser.isSet(probe);
    // Links keep the given order. The first argument without the scheme fails the parse, even when
    // links before it were collected.
    for (const QString& argument : parser.positionalArguments()) {
        if (!hasProgramScheme(argument)) {
            result.action = Action::Fail;
            result.error = QStringLiteral("'%1' is neither an option nor a %2: link.").arg(argument, kScheme);
            return result;
        }
        // StrictMode reports malformed input as invalid instead of repairing it, so such an
        // argument ends up in invalidLinks rather than failing the run.
        const QUrl url(argument, QUrl::StrictMode);
        if (isProgramLink(url))
            result.links.append(url);
        else
            result.invalidLinks.append(argument);
    }
    return result;
}

QString CommandLine::scenarioPath(const QString& defaultPath) const
{
    // An empty option counts as not given, and a given option wins even when the environment
    // variable is set.
    if (!scenarioOption.isEmpty())
        return scenarioOption;
    // An empty environment variable counts as unset.
    const QString environment = qEnvironmentVariable("QUILLORA_SCENARIO");
    return environment.isEmpty() ? defaultPath : environment;
}

bool CommandLine::isProgramLink(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(kScheme, Qt::CaseInsensitive) == 0;
}

std::optional<QString> CommandLine::scenarioProblem(const QString& path)
{
    QFile file(path);
    // A folder is checked first so the message names it as a folder instead of showing whatever
    // the open error would be.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the scenario %1: %2")
            .arg(path, QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString());
    const QByteArray data = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A syntax error is reported with the parser's message and the place it stopped at.
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("the scenario %1 is not valid JSON: %2: %3")
            .arg(path, lineAndColumn(data, error.offset), error.errorString());
    // Valid JSON that is an array or a scalar is still rejected.
    if (!document.isObject())
        return QStringLiteral("the scenario %1 is not a JSON object").arg(path);
    return std::nullopt;
}

} // namespace quillora
