// The one option parser of nvpb: "nvpb COMMAND ARGUMENTS", options in GNU
// form ("--name VALUE" or "--name=VALUE"), "--" ends the options, "--help"
// (or "-h") after any command asks for that command's help.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace nvpb {

struct OptionDefinition {
    const char* name;  // without the leading "--"
    bool takesValue;
    bool repeatable;
};

struct CommandDefinition {
    const char* name;
    const char* usage;  // the arguments after "nvpb NAME"
    const char* help;   // what it does, and its options
    std::vector<OptionDefinition> options;
    size_t minPositional;
    size_t maxPositional;
};

struct ParsedCommand {
    const CommandDefinition* definition = nullptr;
    bool help = false;
    std::vector<std::u16string> positional;
    std::map<std::string, std::vector<std::u16string>> options;

    bool Has(const std::string& option) const { return options.count(option) != 0; }
    // The option's last value; fallback when it was not given.
    std::u16string Value(const std::string& option, const std::u16string& fallback = std::u16string()) const;
    // Every value of a repeatable option, in order.
    std::vector<std::u16string> Values(const std::string& option) const;
};

// Every command, in the order the general help lists them.
const std::vector<CommandDefinition>& Commands();

// Parses the arguments after the program name. On a usage error returns
// false with the message in *error (the definition is set when the command was
// known, so the caller can point to its help). No command at all, or
// "--help" alone, gives help for the whole program (definition stays null).
bool ParseCommandLine(const std::vector<std::u16string>& args, ParsedCommand* parsed, std::string* error);

}  // namespace nvpb
