/*
 * Carries out the filter options, trying first and changing second: a tree text is read into a
 * throwaway root, and only when it reads whole is the engine's own tree replaced. The export and
 * import functions turn the storage results into true or false. The error text is written only on
 * the failing paths.
 */
#include "app/FilterOptions.h"

#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/SavedFilters.h"

namespace {

// False, with where the reading failed, when the text does not read whole.
bool ReadsWhole(const std::string& text, CTreeTextReport& report) {
    // The scratch root takes whatever could be read and is dropped on return, so a text that
    // breaks off halfway never reaches the engine.
    CNoFilter scratch;
    return ReplaceFilterTree(scratch, text, &report);
}

// In a plain text of 100 characters, position 10 gives 40 characters and "...", while position 70
// gives the last 30 without dots. The position must not lie beyond the end, since substr would
// throw.
std::string Excerpt(const std::string& text, std::size_t at) {
    std::string part = PrintableAscii(Truncate(std::string_view(text).substr(at), 40));
    return at + part.size() < text.size() ? part + "..." : part;
}

}  // namespace

bool SetFilterTreeFromText(CCrawlEngine& engine, const std::string& text, std::string& error) {
    CTreeTextReport report;
    if (!ReadsWhole(text, report)) {
        // Held to the text's length for Excerpt's sake. The message counts from 1, so position 0
        // is reported as character 1.
        std::size_t at = std::min(report.m_nFirstProblem, text.size());
        error = StrFormat(
            "The filter tree could not be read from character %zu on (\"%s\"); "
            "the filters were left as they were.",
            at + 1, Excerpt(text, at).c_str());
        return false;
    }
    ReplaceFilterTree(engine.FilterRoot(), text);
    return true;
}

bool LoadFilterByName(CCrawlEngine& engine, const std::string& name, std::string& error) {
    std::string text = ReadSavedFilter(name);
    // An empty text is taken to mean that no filter has this name.
    if (text.empty()) {
        error = StrFormat("There is no saved filter named '%s'.", name.c_str());
        return false;
    }
    CTreeTextReport report;
    if (!ReadsWhole(text, report)) {
        error = StrFormat(
            "The saved filter '%s' could not be read whole; the filters were left "
            "as they were.",
            name.c_str());
        return false;
    }
    LoadSavedFilter(engine.FilterRoot(), name);
    return true;
}

bool ExportFiltersTo(const std::string& path, int& count, std::string& error) {
    switch (ExportSavedFilters(path, nullptr, &count)) {
        case ExportResult::NothingToExport:
            error = "There are no saved filters to export!";
            return false;
        case ExportResult::NotWritten:
            error = StrFormat("Unable to write the filter file %s.", path.c_str());
            return false;
        case ExportResult::Written:
            break;
    }
    return true;
}

bool ImportFiltersFrom(const std::string& path, int& count, std::string& error) {
    CImportResult result = ImportSavedFilters(path);
    // Set before the test for an opened file, so the caller's count is overwritten on failure too.
    count = result.m_nImported;
    if (!result.m_bOpened) {
        error = StrFormat("Unable to open the filter file %s.", path.c_str());
        return false;
    }
    return true;
}
