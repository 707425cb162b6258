#pragma once

#include <string>
#include <vector>

class CFilter;
class IMessageSink;

// Named filter trees kept in the settings, section "Saved Filters" (one text value per filter,
// named by the filter, holding the tree text of the whole tree as it was saved), and the
// export file: one "name=tree text" line per saved filter. Nothing of them stays in memory
// between calls. The dialogs of the desktop program (and the terminal program's options) call
// these with the names and paths the user gave. Interface thread only.

inline constexpr const char* kSavedFiltersSection = "Saved Filters";

// The names of the saved filters, in the store's order.
std::vector<std::string> ListSavedFilters();
// The tree text saved under the name; empty when there is none.
std::string ReadSavedFilter(const std::string& name);
// "Last Filter Name": the name last saved or loaded, which the Save dialog starts with.
std::string GetLastFilterName();

// Save: writes the tree text of root's whole tree under the name (any text, the empty one
// too), and the name as "Last Filter Name". When a non-empty filter of that name exists, the
// sink is asked first whether to overwrite it; on No, and when there is no sink to ask,
// nothing is written and the result is false (the Save dialog stays open).
bool SaveFilter(const CFilter& root, const std::string& name, IMessageSink* sink);

enum class LoadFilterResult {
    Empty,       // no such filter, or an empty one: nothing changed
    Loaded,      // the tree is the saved one
    Incomplete,  // part of the text could not be read: the tree holds what could, the log says so
};
// Load: replaces the tree below root by the saved filter. When root received at least one
// filter, the name becomes "Last Filter Name". The caller then refreshes the filter views and
// refilters the pending links.
LoadFilterResult LoadSavedFilter(CFilter& root, const std::string& name);
void DeleteSavedFilter(const std::string& name);

// The file name the Export and Import dialogs propose: "Last Filter Export" (or "Last Filter
// Import"), else "*.txt" in the desktop folder.
std::string ProposedExportPath();
std::string ProposedImportPath();

enum class ExportResult {
    NothingToExport,  // no saved filters: the sink was told so, no file was touched
    NotWritten,       // the file could not be created or written (nothing is said)
    Written,
};
// Export: writes "name=tree text" and a line end for every saved filter that is not empty, in
// the store's order, to a new file at path (replacing an existing one); path becomes "Last
// Filter Export". exported (when given) receives the number of lines written.
ExportResult ExportSavedFilters(const std::string& path, IMessageSink* sink,
                                int* exported = nullptr);

struct CImportResult {
    bool m_bOpened = false;  // false: the file could not be opened (nothing is said)
    int m_nImported = 0;     // lines saved as filters
    int m_nSkipped = 0;      // lines that hold text but no "="
};
// Import: saves every "name=tree text" line of the file as a filter, the name being the text
// before the first "=", replacing a filter of that name without asking; lines without "=" are
// skipped (and the log says how many, once). A line end may be "\n" or "\r\n". path becomes
// "Last Filter Import". The current tree is not changed.
CImportResult ImportSavedFilters(const std::string& path);

// The Load dialog ("Select Filter") without its widgets: the saved names sorted as a list box
// sorts them, the selection, and what Delete does to both.
class CSelectFilterModel {
public:
    // Reads the names again and selects none.
    void Fill();
    const std::vector<std::string>& GetNames() const { return m_names; }
    int GetSelection() const { return m_nSelection; }
    void Select(int index);
    std::string GetSelectedName() const;
    // OK and Delete are enabled while a name is selected.
    bool CanChoose() const { return m_nSelection >= 0; }
    // Deletes the selected filter, reads the names again and selects the same position (the
    // name that moved up into it, or none); Cancel becomes "&Close".
    void DeleteSelected();
    const char* GetCancelText() const { return m_bDeleted ? "&Close" : "Cancel"; }

private:
    std::vector<std::string> m_names;
    int m_nSelection = -1;
    bool m_bDeleted = false;
};
