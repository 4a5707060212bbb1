/*
 * Adds the help and version options to the caller's parser, parses, and returns an exit status
 * when the program should end. The caller's own options must be added beforehand, or they count as
 * unknown.
 */
#include "App/Qt/QtCommandLine.h"

#include <ostream>

#include <QCommandLineParser>
#include <QStringList>

#include "Platform/System/CommandLine.h"

namespace pelmox {

std::optional<int> parseQtCommandLine(QCommandLineParser& parser, std::string_view program, std::string_view usage,
                                      int argc, char** argv, std::ostream& out, std::ostream& err) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // parse() reports a problem by its result, whereas process() would end the program itself.
    // Because help needs a successful parse, "--help --bogus" is a usage error.
    const bool parsed = parser.parse(arguments);
    if (parsed && parser.isSet(help)) {
        out << usage;
        out.flush();
        return 0;
    }
    if (parsed && parser.isSet(version)) {
        out << versionLine(program) << '\n';
        out.flush();
        return 0;
    }
    if (!parsed) {
        err << program << ": " << parser.errorText().toStdString() << '\n' << usage;
        err.flush();
        return exitUsageError;
    }
    return std::nullopt;
}

}  // namespace pelmox
