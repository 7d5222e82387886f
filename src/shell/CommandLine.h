#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillora {

/// The program's command line, read before any interface exists, so that help, the version and
/// mistakes are answered without a display.
///
/// Options: `--scenario FILE` (the simulated desktop to run on), `--check-screen-recording` (the
/// permission probe), `--help` and `--version`. Every other argument is a link of the program's
/// own scheme ("quillora:"), handed over as the desktop would hand it over. An unknown option, an
/// option without its value or an argument that is neither is a mistake.
struct CommandLine {
    enum class Action {
        Run,
        ShowHelp,
        ShowVersion,
        /// `error` says what is wrong.
        Fail,
    };

    Action action = Action::Run;
    /// With `Fail`: what is wrong, one sentence.
    QString error;
    /// With `ShowHelp`: the text to print.
    QString helpText;
    /// The file given with --scenario; empty when none was given.
    QString scenarioOption;
    bool checkScreenRecording = false;
    /// Links of the program's scheme, in the order given.
    QList<QUrl> links;
    /// Arguments of the program's scheme that are not valid links, as given.
    QStringList invalidLinks;

    /// `arguments` starts with the program's name, as `argv` does.
    static CommandLine parse(const QStringList& arguments);

    /// The scenario to run on: the --scenario option, else the environment variable
    /// QUILLORA_SCENARIO, else `defaultPath`.
    QString scenarioPath(const QString& defaultPath) const;

    /// Whether `url` is a valid link of the program's own scheme.
    static bool isProgramLink(const QUrl& url);

    /// What keeps the file at `path` from being a scenario: unreadable, not JSON (with the line
    /// and column the parser stopped at) or not a JSON object. Nothing when it is one.
    static std::optional<QString> scenarioProblem(const QString& path);
};

} // namespace quillora
