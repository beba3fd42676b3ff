// The command line's way to each command: help, the version, the dispatch.
#include "Commands.h"
#include "Damage.h"
#include "DuplicateCommands.h"
#include "app/ProgramVersion.h"

namespace nvpb {

namespace {

std::u16string CommandHelp(const CommandDefinition& c) {
    return U((std::string("usage: nvpb ") + c.name + " " + c.usage + "\n\n" + c.help).c_str());
}

std::u16string ProgramHelp() {
    std::string text =
        "usage: nvpb COMMAND BOOK [ARGUMENTS]\n\n"
        "Reads and edits Norvo phone books (.xpb, and .pb of the older format) with the\n"
        "editor's own rules. A book in use by the editor is locked the same way.\n\ncommands:\n";
    for (const CommandDefinition& c : Commands()) text += std::string("  nvpb ") + c.name + " " + c.usage + "\n";
    text +=
        "\n'nvpb COMMAND --help' tells more about a command; 'nvpb --version' tells the version.\n"
        "Exit status: 0 done, 1 a usage error, a refused value (a duplicate, a full book)\n"
        "or no such record, 2 a book or file cannot be read or written, 3 the book is in\n"
        "use beyond the retry time, 4 check found damage (repair: records were lost).\n";
    return U(text.c_str());
}

int RunCommand(const std::vector<std::u16string>& args, Host& host) {
    // No command is a mistake of the caller's: the usage goes with the
    // messages, so a script's data stays clean.
    if (args.empty()) {
        host.Err(ProgramHelp());
        return kExitUsage;
    }
    if (args.size() == 1 && args[0] == u"--version") {
        host.Out(u"nvpb " + U(NV_PROGRAM_VERSION) + u"\n");
        return kExitOk;
    }
    ParsedCommand cmd;
    std::string error;
    if (!ParseCommandLine(args, &cmd, &error)) {
        host.Err(u"nvpb: " + Utf16Of(error) + u"\n");
        host.Err(cmd.definition ? u"Try 'nvpb " + U(cmd.definition->name) + u" --help'.\n"
                                : std::u16string(u"Try 'nvpb --help'.\n"));
        return kExitUsage;
    }
    if (cmd.help) {
        host.Out(cmd.definition ? CommandHelp(*cmd.definition) : ProgramHelp());
        return kExitOk;
    }
    Session session(cmd, host);
    const std::string name = cmd.definition->name;
    if (name == "list") return List(session);
    if (name == "show") return Show(session);
    if (name == "create") return Create(session);
    if (name == "delete") return Delete(session);
    if (name == "check") return Check(session);
    if (name == "add") return Add(session);
    if (name == "modify") return Modify(session);
    if (name == "group") return Group(session);
    if (name == "export") return Export(session);
    if (name == "import") return Import(session);
    if (name == "convert") return Convert(session);
    if (name == "compact") return Compact(session);
    if (name == "repair") return Repair(cmd, host);
    if (name == "duplicates") return Duplicates(cmd, host);
    if (name == "merge") return Merge(cmd, host);
    return kExitUsage;  // every command of the table is handled above
}

}  // namespace

int Run(const std::vector<std::u16string>& args, Host& host) {
    const int exit = RunCommand(args, host);
    // Data that did not reach standard output (a full disk, a closed pipe)
    // is a failed command, whatever the command itself made of it.
    const std::u16string lost = host.OutputFailure();
    if (lost.empty()) return exit;
    host.Err(u"nvpb: standard output cannot be written: " + lost + u"\n");
    return exit == kExitOk ? kExitFile : exit;
}

}  // namespace nvpb
