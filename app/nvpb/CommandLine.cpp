/*
 * Turns the arguments of nvpb into a ParsedCommand, guided by one table that also holds the usage
 * and help texts. The table is built once and gives for each command its options and the least and
 * greatest number of positional arguments. ParseCommandLine finds the command in it, sorts the
 * remaining arguments into options and positionals, and then checks their count. What an option's
 * value means is not checked here: an unknown format or a malformed id passes and is left to the
 * command. A command reads its options back through Value and Values, and the result points into
 * the table.
 */
#include "CommandLine.h"

#include "DuplicateCommands.h"
#include "Utf.h"

namespace nvpb {

namespace {

// An entry holds the command's name, its usage line, its help text, its options, and the least and
// greatest number of positional arguments. BOOK is counted among these, the command's name is not.
// An option is its name, whether it takes a value, and whether it may be repeated. The usage and
// help are plain text that the parser does not read, so a new option has to be entered both there
// and in the option list.
std::vector<CommandDefinition> MakeCommands() {
    const OptionDefinition format = {"format", true, false};
    const OptionDefinition id = {"id", true, false};
    // The fields of an entry that add and modify share. An option put in here is accepted by both,
    // so both usage texts have to follow.
    const std::vector<OptionDefinition> fields = {{"name", true, false},         {"fax", true, false},
                                                  {"organisation", true, false}, {"phone", true, false},
                                                  {"email", true, false},        {"mailbox", true, false}};
    std::vector<CommandDefinition> commands;
    commands.push_back({"list",
                        "BOOK [--search TEXT] [--entries] [--format table|csv|json]",
                        "Lists the entries and groups of a phone book, or those a search finds.\n"
                        "  --search TEXT   finds what the editor's search box finds for TEXT\n"
                        "  --entries       entries only, no groups\n"
                        "  --format F      table (default), csv, or json (one object per line)\n",
                        {{"search", true, false}, {"entries", false, false}, format},
                        1,
                        1});
    // One to three arguments: BOOK, then NAME and FAX. Because --id can stand in for NAME, BOOK
    // alone gets through the parser, as does NAME together with --id; telling these cases apart is
    // left to the command.
    commands.push_back({"show",
                        "BOOK (NAME [FAX] | --id N) [--format table|csv|json]",
                        "Shows one entry or group; a group with its members.\n"
                        "  --id N          the record with this id (as list shows it)\n"
                        "  --format F      table (default), csv, or json\n",
                        {id, format},
                        1,
                        3});
// The help of add and modify on entries that are one contact (a literal,
// as every command's help is).
#define NVPB_SAME_CONTACT_HELP                                                           \
    "  An entry that is the same contact as another (the same name, whatever its\n"      \
    "  case, accents and spacing, and the same fax number however it is written) is\n"   \
    "  refused (exit 1) unless --allow-duplicate.\n"                                     \
    "  --country CODE  the calling code (49) or country (DE) numbers are dialled from\n" \
    "  --area CODE     the area code they are dialled from (default: the user's\n"       \
    "                  dialing location, else the locale's country)\n"
    std::vector<OptionDefinition> addOptions = fields;
    addOptions.insert(addOptions.end(), {{"allow-duplicate", false, false}, kCountryOption, kAreaOption});
    // The shared help follows its sentence with no operator between them: adjacent string literals
    // are joined by the compiler, which works with a macro but would not with a variable.
    commands.push_back({"add", "BOOK --name NAME --fax FAX [--organisation O] [--phone P] [--email E] [--mailbox M]",
                        "Adds an entry, with the same rules as the editor's entry dialog.\n" NVPB_SAME_CONTACT_HELP,
                        addOptions, 1, 1});
    // Starts from the options of add, so whatever add accepts modify accepts too, and adds --id to
    // pick the entry. Here --name and --fax are new values, while the positional NAME and FAX find
    // the entry.
    std::vector<OptionDefinition> modifyOptions = addOptions;
    modifyOptions.push_back(id);
    commands.push_back({"modify", "BOOK (NAME [FAX] | --id N) [--name NAME] [--fax FAX] [--organisation O] ...",
                        "Changes the given fields of one entry; the others stay.\n" NVPB_SAME_CONTACT_HELP,
                        modifyOptions, 1, 3});
    // The same ways to name a record as show, and so the same counts: BOOK alone passes here, with
    // or without --id.
    commands.push_back({"delete",
                        "BOOK (NAME [FAX] | --id N)",
                        "Deletes one entry or group; an entry also leaves every group.\n",
                        {id},
                        1,
                        3});
    commands.push_back({"duplicates",
                        "BOOK [--format table|csv|json] [--country CODE] [--area CODE]",
                        "Lists the sets of likely duplicates, as the editor's Find duplicates shows them:\n"
                        "entries of the same name whose fax number is one number written differently, and\n"
                        "entries of the same name with different fax numbers. A shared fax number alone\n"
                        "is no duplicate. Changes nothing.\n"
                        "  --format F      table (default), csv, or json (one object per set)\n"
                        "  --country, --area  where numbers are dialled from, as for add\n",
                        {format, kCountryOption, kAreaOption},
                        1,
                        1});
    // At least three arguments, BOOK and two ids, since one record alone cannot be merged.
    // SIZE_MAX leaves the number of ids open, so the check for too many arguments does not trip
    // for this command.
    commands.push_back({"merge",
                        "BOOK ID ID... [--keep ID] [--dry-run] [--country CODE] [--area CODE]",
                        "Merges entries into one, as the editor's Find duplicates does: one record is\n"
                        "kept (the most complete unless --keep), each value that differs takes the more\n"
                        "complete one, the kept record joins the others' groups, and the others are\n"
                        "removed. One change of the book, whole or not made. Prints what it does.\n"
                        "  --keep ID       the record to keep\n"
                        "  --dry-run       prints what the merge would do; changes nothing\n",
                        {{"keep", true, false}, {"dry-run", false, false}, kCountryOption, kAreaOption},
                        3,
                        SIZE_MAX});
    // The repeatable options of the table are --add and --remove. Their values are kept per option
    // in the order typed, but the order between the two is lost: "--add A --remove B --add C"
    // arrives as add A, C and remove B. A second --rename is an error.
    commands.push_back({"group",
                        "BOOK NAME [--add MEMBER]... [--remove MEMBER]... [--rename NEW]",
                        "Creates the group NAME when it is missing, adds and removes members, renames it.\n"
                        "  MEMBER is an entry's name, \"NAME|FAX\" when names repeat, or \"#ID\".\n",
                        {{"add", true, true}, {"remove", true, true}, {"rename", true, false}},
                        2,
                        2});
    // Both BOOK and FILE are required. FILE may be "-" because the parser takes a lone hyphen as
    // an argument, not as an option. Delimiters arrive as typed, so a backslash followed by t is
    // still two characters here and is left to the command to turn into a tab.
    commands.push_back({"import",
                        "BOOK FILE [--encoding utf-8|utf-16|ansi] [--field-delimiter D]\n"
                        "       [--record-delimiter D] [--header yes|no] [--fields LIST] [--update]\n"
                        "       [--country CODE] [--area CODE] [--dry-run]",
                        "Adds the contacts of a delimited text file (CSV and its kin) or a vCard file\n"
                        "(.vcf) to the book, as the editor's import does: the file's encoding,\n"
                        "delimiters, header row and columns are found from its start, and every\n"
                        "option given overrides what was found. The whole file is one change of the\n"
                        "book: every row the book takes is added with one durable write, or none is.\n"
                        "  --encoding E           utf-8, utf-16 or ansi, for a file without a byte-order mark\n"
                        "  --field-delimiter D    1 to 4 characters (\\t or tab for a tab)\n"
                        "  --record-delimiter D   1 to 4 characters; \\r\\n, \\r or \\n reads any line end\n"
                        "  --header yes|no        whether the first record names the columns\n"
                        "  --fields LIST          what each column holds, comma-separated, from name,\n"
                        "                         first-name, last-name, fax, organisation, phone, email,\n"
                        "                         mailbox and skip (a column not imported)\n"
                        "  --update               a row whose name is an entry's (by its fax number\n"
                        "                         when several share the name) updates that entry with\n"
                        "                         its non-empty values; a row that could mean several\n"
                        "                         entries is left out\n"
                        "  --country CODE         the calling code (49) or country (DE) that fax numbers\n"
                        "                         without one are read in, to tell the entries already in\n"
                        "                         the book (default: the user's dialing location)\n"
                        "  --area CODE            the area code of numbers without one (030 or 30)\n"
                        "  --dry-run              prints every row with what would become of it, and the\n"
                        "                         summary; changes nothing\n"
                        "  --format F             the dry run's rows: table (default), csv or json\n"
                        "  FILE \"-\" reads standard input.\n",
                        {{"encoding", true, false},
                         {"field-delimiter", true, false},
                         {"record-delimiter", true, false},
                         {"header", true, false},
                         {"fields", true, false},
                         {"dry-run", false, false},
                         {"update", false, false},
                         {"country", true, false},
                         {"area", true, false},
                         format},
                        2,
                        2});
    // --format has other values here than for the listing commands, csv or vcard, and the parser
    // passes on whatever is given. --header is a bare flag, unlike the yes|no option of the same
    // name in import, so "--header=yes" is refused for export.
    commands.push_back({"export",
                        "BOOK FILE [--format csv|vcard] [--search TEXT] [--header] [--encoding utf-8|ansi]\n"
                        "       [--allow-loss] [--field-delimiter D] [--record-delimiter D] [--fields LIST]",
                        "Writes the entries to FILE as delimited text, as the editor's export does, or\n"
                        "as vCards. Groups are left out.\n"
                        "  --format F             csv (default) or vcard (vCard 3.0, UTF-8, one card per entry)\n"
                        "  --fields LIST          comma-separated, from name,fax,organisation,phone,email,mailbox\n"
                        "                         (default: all six in that order)\n"
                        "  --header               a first line naming the fields\n"
                        "  --encoding utf-8|ansi  default utf-8, without a byte-order mark\n"
                        "  --allow-loss           with ansi: write \"?\" for characters the code page lacks\n"
                        "                         (without it such an export is refused)\n"
                        "  --field-delimiter D    1 to 4 characters, default \",\" (\\t for a tab)\n"
                        "  --record-delimiter D   1 to 4 characters, default \"\\r\\n\"\n"
                        "  FILE \"-\" writes to standard output.\n",
                        {{"search", true, false},
                         {"header", false, false},
                         {"encoding", true, false},
                         {"allow-loss", false, false},
                         {"field-delimiter", true, false},
                         {"record-delimiter", true, false},
                         {"fields", true, false},
                         {"format", true, false}},
                        2,
                        2});
    // The second argument is optional; Convert works out the new path itself when just one is
    // given.
    commands.push_back({"convert",
                        "OLD [NEW] [--force]",
                        "Copies a book of the older format (.pb) into a new book of the current format,\n"
                        "with every entry, group and membership, as the editor's conversion does. NEW is\n"
                        "OLD with the extension .xpb unless given. The old book is only read; the copy\n"
                        "is one change, whole or not made. An existing NEW is kept unless --force.\n",
                        {{"force", false, false}},
                        1,
                        2});
    // An empty option list still leaves --help and -h, which the parser handles before it looks at
    // a command's options.
    commands.push_back({"compact",
                        "BOOK",
                        "Rewrites the book's log of changes as one snapshot of its records and gives\n"
                        "the space behind it back; no record changes. Other editors may keep working.\n",
                        {},
                        1,
                        1});
    commands.push_back({"create",
                        "BOOK [--force]",
                        "Creates a new empty phone book; an existing file is kept unless --force.\n",
                        {{"force", false, false}},
                        1,
                        1});
    commands.push_back({"check",
                        "BOOK",
                        "Reads every record of a phone book and reports damage, naming every record\n"
                        "it lost; changes nothing. Exit status 4 when damage was found.\n",
                        {},
                        1,
                        1});
    // The format option is written out instead of shared because csv is not offered here; the
    // difference lies in the help text alone, as the parser does not check the value.
    commands.push_back({"history",
                        "BOOK [--format table|json]",
                        "Lists the changes the book keeps, newest first: number, time (UTC), user,\n"
                        "program, what the change did and how many records it touched. Exit status 4\n"
                        "when the history is damaged (what still reads is listed).\n",
                        {{"format", true, false}},
                        1,
                        1});
    // The change number is a second positional argument, so "undo BOOK" and "undo BOOK 12" both
    // pass; whether it is a number is not checked here.
    commands.push_back({"undo",
                        "BOOK [CHANGE] [--dry-run]",
                        "Undoes a change the book keeps (its number from 'nvpb history'; the newest\n"
                        "that can be undone unless given), as one change of its own, which can itself\n"
                        "be undone. --dry-run lists what would be restored, changed back or removed.\n"
                        "Exit status 1 when the change no longer applies because of a later change\n"
                        "(the record is named; nothing is changed) or is not in the history.\n",
                        {{"dry-run", false, false}},
                        1,
                        2});
    // The new path is an option here, not a second argument as in convert, so "repair BOOK NEW" is
    // refused as an unexpected argument.
    commands.push_back({"repair",
                        "BOOK [--to NEW]",
                        "Writes the records of a damaged book that are intact into a new book, written\n"
                        "afresh; the damaged book is kept as it is. NEW is BOOK with \".repaired\" before\n"
                        "its extension unless given; an existing NEW is kept. Exit status 0 when nothing\n"
                        "was lost, 4 when the repaired book lacks records (they are named).\n",
                        {{"to", true, false}},
                        1,
                        1});
    return commands;
}

// Finds an option by its exact name without the hyphens; case counts and abbreviations do not
// match, so "sear" does not find search. Null when the command has no such option. The pointer
// leads into the definition and is valid as long as that is.
const OptionDefinition* FindOption(const CommandDefinition& definition, const std::string& name) {
    for (const OptionDefinition& o : definition.options)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

// Built on the first call and kept until the program ends. Parsed commands hold pointers into this
// list, so it must stay unchanged once it has been handed out.
const std::vector<CommandDefinition>& Commands() {
    static const std::vector<CommandDefinition> commands = MakeCommands();
    return commands;
}

// The last value given, or the fallback when the option is absent. An option given with an empty
// value, as in "--format=", yields the empty text and not the fallback, and so does a flag without
// a value.
std::u16string ParsedCommand::Value(const std::string& option, const std::u16string& fallback) const {
    auto it = options.find(option);
    return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

// The values in the order typed, meant for repeatable options; an absent option gives an empty
// list, so callers can loop without asking first.
std::vector<std::u16string> ParsedCommand::Values(const std::string& option) const {
    auto it = options.find(option);
    return it == options.end() ? std::vector<std::u16string>() : it->second;
}

// Expects the arguments without the program's name, so args[0] is the command. On false, error
// says why and parsed may be half filled. On true, error is left untouched, and definition can
// still be null when help is set, so a caller has to look at help before using the definition.
bool ParseCommandLine(const std::vector<std::u16string>& args, ParsedCommand* parsed, std::string* error) {
    *parsed = ParsedCommand();
    // No arguments at all count as a call for help. Just the word "help" takes a topic: "help
    // list" gives the definition of list, whereas "--help list" gives the general help.
    if (args.empty() || args[0] == u"--help" || args[0] == u"-h" || args[0] == u"help") {
        parsed->help = true;
        if (args.size() >= 2 && args[0] == u"help") {
            // An unknown topic leaves the definition null and is no error, so "help nosuch" ends
            // like a plain "help".
            for (const CommandDefinition& c : Commands())
                if (Utf16Of(c.name) == args[1]) parsed->definition = &c;
        }
        return true;
    }
    // The search runs on after a match, so with two commands of one name the later would win;
    // names in the table have to be unique.
    for (const CommandDefinition& c : Commands())
        if (Utf16Of(c.name) == args[0]) parsed->definition = &c;
    if (!parsed->definition) {
        *error = "unknown command \"" + Utf8Of(args[0]) + "\"";
        return false;
    }
    const CommandDefinition& definition = *parsed->definition;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::u16string& arg = args[i];
        // Positional are arguments without a leading hyphen, those after "--", and those shorter
        // than two characters. The last covers the lone "-" for standard input or output and also
        // an empty argument, whose first character must not be examined as an option.
        if (optionsEnded || arg.size() < 2 || arg[0] != u'-' || arg == u"-") {
            parsed->positional.push_back(arg);
            continue;
        }
        // The first "--" is dropped and ends the options, so that names with a leading hyphen can
        // be given: "show BOOK -- --help" looks up a record called "--help". A second "--" is an
        // ordinary argument.
        if (arg == u"--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on, so a mistake further along is still reported: "add --help --bogus"
        // fails, while "add --help" succeeds although BOOK is missing.
        if (arg == u"--help" || arg == u"-h") {
            parsed->help = true;
            continue;
        }
        // Apart from -h there are no short options, so "-x" and "-5" are refused here. Past this
        // point the argument begins with two hyphens and has at least one more character.
        if (arg[1] != u'-') {
            *error = "unknown option \"" + Utf8Of(arg) + "\"";
            return false;
        }
        std::u16string name = arg.substr(2), value;
        // The first equals sign divides name and value, so "--search=a=b" searches for "a=b". An
        // empty value after the sign still counts as given.
        const size_t equals = name.find(u'=');
        const bool inlineValue = equals != std::u16string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // The table holds narrow strings, and the options are filed under the same UTF-8 name that
        // commands later ask for.
        const std::string key = Utf8Of(name);
        const OptionDefinition* option = FindOption(definition, key);
        if (!option) {
            *error = "unknown option \"--" + key + "\"";
            return false;
        }
        // Without an equals sign the next argument is the value whatever it looks like:
        // "--field-delimiter -" works, and "--name --fax" sets the name to "--fax". Advancing i
        // keeps that argument from being read again.
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                *error = "option \"--" + key + "\" needs a value";
                return false;
            }
            value = args[++i];
        } else if (!option->takesValue && inlineValue) {
            *error = "option \"--" + key + "\" takes no value";
            return false;
        }
        // The lookup creates the entry, and an empty list means that the option is seen for the
        // first time. Flags are filed too, with one empty value, so their presence shows in the
        // map. Repeating an option that is not repeatable is an error even with the same value.
        auto& values = parsed->options[key];
        if (!values.empty() && !option->repeatable) {
            *error = "option \"--" + key + "\" given twice";
            return false;
        }
        values.push_back(value);
    }
    // Comes before the count checks, since someone asking for help need not supply the arguments.
    if (parsed->help) return true;
    // With nothing given, BOOK is what is missing, however many arguments the command needs.
    // "merge BOOK 5" has two of three and gets "missing argument".
    if (parsed->positional.size() < definition.minPositional) {
        *error = definition.minPositional == 1 || parsed->positional.empty() ? "missing BOOK" : "missing argument";
        return false;
    }
    // The index of the first surplus argument equals the allowed number: for "list BOOK extra" the
    // limit is 1, and positional[1] is "extra".
    if (parsed->positional.size() > definition.maxPositional) {
        *error = "unexpected argument \"" + Utf8Of(parsed->positional[definition.maxPositional]) + "\"";
        return false;
    }
    return true;
}

}  // namespace nvpb
