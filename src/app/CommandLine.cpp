/*
 * Sorts the parameters, from left to right, into file names, the program's own switches and other
 * switches. The parser and IsProgramSwitch recognise the own switches through the same two tests,
 * so a new switch needs a test that both of them use.
 */
#include "app/CommandLine.h"

#include "common/Log.h"
#include "common/StrUtil.h"

namespace {

bool IsUrlLogSwitch(const std::string& name) {
    return EqualsNoCase(name, "logurls");
}

bool IsQuitSwitch(const std::string& name) {
    return name == "q";
}

}  // namespace

bool IsProgramSwitch(const std::string& arg) {
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/'))
        return false;
    std::string name = arg.substr(1);
    return IsUrlLogSwitch(name) || IsQuitSwitch(name);
}

CCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CCommandLine line;
    for (const std::string& arg : args) {
        // "/q" is a switch, but "/tmp/q" has the name "tmp/q" and stays a file name. A lone "-" is
        // a switch with an empty name and lands among the others.
        bool isSwitch = !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && IsProgramSwitch(arg)));
        if (!isSwitch) {
            if (line.m_strFileName.empty())
                line.m_strFileName = arg;
            else
                line.m_laterFiles.push_back(arg);
            continue;
        }
        std::string name = arg.substr(1);
        if (IsUrlLogSwitch(name)) {
            OpenUrlLog();
            line.m_bUrlLog = true;
        } else if (IsQuitSwitch(name)) {
            LogMessage("Command-Line mode activated.", true);
            line.m_bCommandLineMode = true;
        } else {
            line.m_otherSwitches.push_back(arg);
        }
    }
    return line;
}
