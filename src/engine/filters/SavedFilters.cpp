/*
 * Stores filter trees by name in the settings, moves them to and from text files of "name=tree
 * text" lines, and holds the model behind a list for choosing one. Saving, loading and exporting
 * go through ReadSavedFilter, where a missing filter and an empty text are the same. The name last
 * saved or loaded and the paths last used are remembered under "General" as later proposals.
 * CSelectFilterModel works on a sorted copy of the names, so it must be filled again when the
 * stored filters change.
 */
#include "engine/filters/SavedFilters.h"

#include <algorithm>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "common/Log.h"
#include "common/MessageBox.h"
#include "common/StrUtil.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"
#include "settings/Settings.h"

namespace {

constexpr const char* kLastFilterName = "Last Filter Name";
constexpr const char* kLastFilterExport = "Last Filter Export";
constexpr const char* kLastFilterImport = "Last Filter Import";

std::string ProposedPath(const char* valueName) {
    std::string last = store::GetString("General", valueName).value_or(std::string());
    return last.empty() ? shell::GetDesktopFolder() + "/*.txt" : last;
}

// A sorted list box's order: letters without regard to case, then the bytes.
bool ListOrder(const std::string& a, const std::string& b) {
    std::string la = ToLowerAscii(a), lb = ToLowerAscii(b);
    // The bytes decide only between names that differ in case alone: "a" comes before "B", but "B"
    // before "b". Only identical names are equal.
    return la != lb ? la < lb : a < b;
}

}  // namespace

std::vector<std::string> ListSavedFilters() {
    // Every value is listed, however long its name or text: a listing that stopped at the
    // first long one would leave it and all after it out of the Load list and the export.
    std::vector<std::string> names;
    ReadProfileSection(kSavedFiltersSection, &names, nullptr);
    return names;
}

std::string ReadSavedFilter(const std::string& name) {
    return store::GetString(kSavedFiltersSection, name).value_or(std::string());
}

std::string GetLastFilterName() {
    return store::GetString("General", kLastFilterName).value_or(std::string());
}

bool SaveFilter(const CFilter& root, const std::string& name, IMessageSink* sink) {
    if (!ReadSavedFilter(name).empty()) {
        // Without a sink nobody can be asked, so an existing filter is kept and false is returned.
        if (!sink ||
            sink->MessageBox("This filter already exists - are you sure you want to overwrite it?",
                             MessageBoxType::MB_YESNO | MessageBoxType::MB_ICONQUESTION) !=
                MessageBoxAnswer::IDYES)
            return false;
    }
    store::SetString(kSavedFiltersSection, name, root.ToTreeText());
    WriteGeneralString(kLastFilterName, name);
    return true;
}

LoadFilterResult LoadSavedFilter(CFilter& root, const std::string& name) {
    std::string text = ReadSavedFilter(name);
    // Returns before the tree is touched, so root keeps its present filters.
    if (text.empty())
        return LoadFilterResult::Empty;
    bool whole = ReplaceFilterTree(root, text);
    // The name is remembered even after an incomplete read, provided that at least one filter came
    // through.
    if (root.GetChildCount() > 0)
        WriteGeneralString(kLastFilterName, name);
    if (!whole) {
        LogMessage(
            StrFormat("The saved filter '%s' could not be read whole: the filters that "
                      "could not be read were left out.",
                      name.c_str()));
        return LoadFilterResult::Incomplete;
    }
    return LoadFilterResult::Loaded;
}

// The remembered last name is not cleared, so GetLastFilterName may still give the name of a
// deleted filter.
void DeleteSavedFilter(const std::string& name) {
    store::Remove(kSavedFiltersSection, name);
}

std::string ProposedExportPath() {
    return ProposedPath(kLastFilterExport);
}

std::string ProposedImportPath() {
    return ProposedPath(kLastFilterImport);
}

ExportResult ExportSavedFilters(const std::string& path, IMessageSink* sink, int* exported) {
    if (exported)
        *exported = 0;
    std::vector<std::string> names = ListSavedFilters();
    if (names.empty()) {
        if (sink)
            sink->MessageBox("There are no saved filters to export!", MessageBoxType::MB_OK);
        return ExportResult::NothingToExport;
    }
    // Remembered before the file is opened, so a path that fails is proposed again next time.
    WriteGeneralString(kLastFilterExport, path);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return ExportResult::NotWritten;
    int lines = 0;
    for (const std::string& name : names) {
        std::string text = ReadSavedFilter(name);
        if (text.empty())
            continue;
        file << name << '=' << text << '\n';
        ++lines;
    }
    // Closing writes out what is still buffered, so a full disk may show only now; the stream is
    // therefore checked after it. On failure the count stays 0.
    file.close();
    if (!file)
        return ExportResult::NotWritten;
    if (exported)
        *exported = lines;
    return ExportResult::Written;
}

CImportResult ImportSavedFilters(const std::string& path) {
    CImportResult result;
    WriteGeneralString(kLastFilterImport, path);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return result;
    result.m_bOpened = true;

    // Gathered first and written in one go; a name met again keeps its last filter.
    std::vector<std::pair<std::string, std::string>> filters;
    std::unordered_map<std::string, std::size_t> index;
    std::string line;
    bool first = true;
    while (std::getline(file, line)) {
        // Only the first line can hold the mark. Left in place, it would become part of the first
        // filter's name.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);  // the byte order mark an editor may put in front
        first = false;
        // The file is read as binary, so lines ended by "\r\n" still carry their "\r", which would
        // otherwise end up in the filter text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first "=" divides the line, so the text may hold more of them: "Pics={5;0;a=b}"
        // gives the name "Pics" and the text "{5;0;a=b}".
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            if (!line.empty())
                ++result.m_nSkipped;
            continue;
        }
        std::string name = line.substr(0, equals);
        std::string text = line.substr(equals + 1);
        // The index maps a name to its place in filters, which is the current size for a new name.
        // The name is copied as the key here, so it can be moved afterwards.
        auto [it, inserted] = index.try_emplace(name, filters.size());
        if (inserted)
            filters.emplace_back(std::move(name), std::move(text));
        else
            filters[it->second].second = std::move(text);
        // Counts lines, not names: "A=1", "B=2", "A=3" count as three but store two filters, A
        // with 3 and B with 2.
        ++result.m_nImported;
    }
    // Stored filters of the same names are replaced without the question that SaveFilter asks.
    if (!filters.empty())
        store::SetStrings(kSavedFiltersSection, filters);
    if (result.m_nSkipped > 0)
        LogMessage(StrFormat("%d lines of %s hold no \"=\" and were not imported.",
                             result.m_nSkipped, path.c_str()));
    return result;
}

void CSelectFilterModel::Fill() {
    m_names = ListSavedFilters();
    std::stable_sort(m_names.begin(), m_names.end(), ListOrder);
    m_nSelection = -1;
}

void CSelectFilterModel::Select(int index) {
    // An index outside the list clears the selection, so m_nSelection is either -1 or valid for
    // m_names.
    m_nSelection = index >= 0 && index < static_cast<int>(m_names.size()) ? index : -1;
}

std::string CSelectFilterModel::GetSelectedName() const {
    return m_nSelection >= 0 ? m_names[static_cast<std::size_t>(m_nSelection)] : std::string();
}

void CSelectFilterModel::DeleteSelected() {
    if (m_nSelection < 0)
        return;
    // Kept because Fill resets the selection. Deleting B at 1 from A, B, C selects C, now at 1;
    // deleting the last name leaves nothing selected.
    int position = m_nSelection;
    DeleteSavedFilter(GetSelectedName());
    Fill();
    m_bDeleted = true;
    Select(position);
}
