/*
 * Keeps what crawls learned about each address in an SQLite file, so that a later run can compare
 * and resume. Open locks and checks the file, finds the root's row and starts the writer thread;
 * BeginRun numbers the run and EndRun records how it ended. PutLink only queues rows, which the
 * writer commits in batches on one connection, while look-ups use a second one or the rows
 * Prefetch laid ready. The queue, each connection, the prefetched rows and the change list have
 * their own locks. Close lets the writer finish first and gives up the file lock last.
 */
#include "index/CCrawlIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "platform/RegularFile.h"

namespace {

// "SGIX": tells our file from any other SQLite database.
constexpr int kApplicationId = 0x53474958;

// UNIQUE(root, url) serves both as the upsert's conflict target and as the index behind
// ReadLinkLocked's look-up. refs.page holds a links.id, but no foreign key ties them, so
// WriteBatch clears old references itself. A change here needs a higher kSchemaVersion: OpenFile
// has no upgrade step, and a file with a lower version is set aside.
const char* const kSchema =
    "CREATE TABLE roots(id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE,"
    " runs INTEGER NOT NULL DEFAULT 0, state INTEGER NOT NULL DEFAULT 0,"
    " filters TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE links(id INTEGER PRIMARY KEY, root INTEGER NOT NULL, url TEXT NOT NULL,"
    " local TEXT, status INTEGER, kind INTEGER, code INTEGER, mime TEXT, length INTEGER,"
    " saved_length INTEGER, last_modified INTEGER, etag TEXT, info TEXT, parent TEXT,"
    " title TEXT, run INTEGER, first_run INTEGER, UNIQUE(root, url));"
    "CREATE TABLE refs(page INTEGER NOT NULL, seq INTEGER NOT NULL, url TEXT NOT NULL,"
    " how INTEGER NOT NULL, PRIMARY KEY(page, seq)) WITHOUT ROWID;"
    "CREATE TABLE resume(root INTEGER NOT NULL, seq INTEGER NOT NULL, url TEXT NOT NULL,"
    " PRIMARY KEY(root, seq)) WITHOUT ROWID;";

// A prepared statement, reset (ending its read) and finalised by scope.
class CStatement {
public:
    // A failed prepare leaves m_p null, which operator bool reports. Binding to a null statement
    // only returns an error code, so callers may bind first and test just before Step.
    CStatement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &m_p, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_p);
            m_p = nullptr;
        }
    }
    // One prepared once and kept (made here when kept is null): only reset by scope.
    CStatement(sqlite3* db, const char* sql, sqlite3_stmt*& kept) : m_bKept(true) {
        // kept is a member such as m_pUpsert: the first batch prepares it, later ones reuse it and
        // Close finalises it. After a failure it is null again, so the next use tries anew.
        if (!kept && db &&
            sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) !=
                SQLITE_OK) {
            sqlite3_finalize(kept);
            kept = nullptr;
        }
        m_p = kept;
    }
    ~CStatement() {
        if (m_bKept)
            sqlite3_reset(m_p);
        else
            sqlite3_finalize(m_p);
    }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    explicit operator bool() const { return m_p != nullptr; }
    sqlite3_stmt* get() const { return m_p; }

    void Bind(int i, std::int64_t v) { sqlite3_bind_int64(m_p, i, v); }
    void Bind(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be passed, as HasTable
        // does.
        sqlite3_bind_text(m_p, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    // s outlives the statement's next step.
    void BindKept(int i, const std::string& s) {
        // SQLITE_STATIC makes SQLite keep the pointer and copy nothing. A reset does not clear
        // bindings, so a kept statement still points at the strings of the last batch: bind every
        // text again before the next step.
        sqlite3_bind_text(m_p, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    int Step() { return sqlite3_step(m_p); }
    std::int64_t Int(int i) const { return sqlite3_column_int64(m_p, i); }
    std::string Text(int i) const {
        // The text is asked for before its size, as the call may convert the value and so change
        // its length. A NULL column gives an empty string.
        const unsigned char* text = sqlite3_column_text(m_p, i);
        const int size = sqlite3_column_bytes(m_p, i);
        return text && size > 0 ? std::string(reinterpret_cast<const char*>(text),
                                              static_cast<std::size_t>(size))
                                : std::string();
    }

private:
    sqlite3_stmt* m_p = nullptr;
    bool m_bKept = false;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A whole number the file says, or fallback when the statement gives none.
bool QueryInt(sqlite3* db, const char* sql, std::int64_t& value) {
    CStatement statement(db, sql);
    if (!statement || statement.Step() != SQLITE_ROW)
        return false;
    value = statement.Int(0);
    return true;
}

// Settings that make a file from elsewhere harmless to read: no code its schema names runs,
// and damaged pages are caught rather than followed.
void HardenConnection(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // The index has two connections on one file; this lets one wait up to two seconds for the
    // other's lock where it would otherwise fail at once.
    sqlite3_busy_timeout(db, 2000);
    Exec(db, "PRAGMA cell_size_check=ON");
}

sqlite3* OpenConnection(const std::string& path) {
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own lock on the connection, so only one thread at a time may use
    // it; m_writeLock and m_readLock see to that once the writer runs. NOFOLLOW refuses a symbolic
    // link. A failed open can still hand back a handle, which has to be closed.
    if (sqlite3_open_v2(
            path.c_str(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
            nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    HardenConnection(db);
    return db;
}

// Whether name is a table of the file (not a view, which could compute anything).
bool HasTable(sqlite3* db, const char* name) {
    CStatement statement(db, "SELECT type FROM sqlite_schema WHERE name=?1");
    if (!statement)
        return false;
    statement.Bind(1, std::string(name));
    return statement.Step() == SQLITE_ROW && statement.Text(0) == "table";
}

// Gives the first free name: with ".bad1" taken it is ".bad2". After ".bad999" it falls back to
// plain ".bad", where a rename replaces what an earlier one left.
std::string SetAsideName(const std::string& path) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + ".bad" + std::to_string(n);
        if (!std::filesystem::exists(name, ec))
            return name;
    }
    return path + ".bad";
}

// One hook for the whole process, not one per index. WriteBatch calls it just before COMMIT, with
// the transaction open and m_writeLock held.
std::atomic<void (*)(void*)> g_commitHook{nullptr};
std::atomic<void*> g_commitContext{nullptr};

}  // namespace

void CCrawlIndex::SetCommitHookForTest(void (*hook)(void*), void* context) {
    // The context goes in before the hook and WriteBatch loads them in the opposite order, so a
    // newly seen hook finds its context in place.
    g_commitContext = context;
    g_commitHook = hook;
}

const char* ChangeKindName(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::New:
            return "new";
        case ChangeKind::Changed:
            return "changed";
        case ChangeKind::Unchanged:
            return "unchanged";
        case ChangeKind::Gone:
            return "gone";
        case ChangeKind::Failed:
            return "failed";
    }
    return "failed";
}

CCrawlIndex::~CCrawlIndex() {
    Close();
}

// Opens the write connection and judges the file, changing nothing in one it finds foreign or
// newer. Whatever the verdict, m_pWrite may be left open, so Open has to close it before renaming
// the file or giving up.
IndexOpen CCrawlIndex::OpenFile(std::string& problem) {
    m_pWrite = OpenConnection(m_strPath);
    if (!m_pWrite) {
        problem = "it cannot be opened";
        return IndexOpen::Damaged;
    }
    std::int64_t appId = 0, version = 0, tables = 0;
    if (!QueryInt(m_pWrite, "PRAGMA application_id", appId) ||
        !QueryInt(m_pWrite, "PRAGMA user_version", version) ||
        !QueryInt(m_pWrite, "SELECT count(*) FROM sqlite_schema", tables))
        return IndexOpen::Damaged;
    IndexOpen result = IndexOpen::Opened;
    // The lock step in Open creates a missing file empty, so a first run arrives here too. The
    // journal mode is set before BEGIN because it cannot change inside a transaction. Tables, id
    // and version then commit together: a crash halfway leaves all three numbers at 0, and the
    // next run makes the file again.
    if (appId == 0 && version == 0 && tables == 0) {
        // An empty file (or none): ours to make.
        if (!Exec(m_pWrite, "PRAGMA journal_mode=WAL") || !Exec(m_pWrite, "BEGIN") ||
            !Exec(m_pWrite, kSchema) ||
            !Exec(m_pWrite, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str()) ||
            !Exec(m_pWrite, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) ||
            !Exec(m_pWrite, "COMMIT")) {
            problem = sqlite3_errmsg(m_pWrite);
            return IndexOpen::Failed;
        }
        result = IndexOpen::Created;
    } else if (appId != kApplicationId) {
        return IndexOpen::Foreign;
    } else if (version > kSchemaVersion) {
        return IndexOpen::Newer;
    } else if (version != kSchemaVersion) {
        // An older version has no upgrade path and is treated like damage.
        return IndexOpen::Damaged;
    } else {
        // Reads through the whole file and stops at the first fault; a sound one gives the single
        // row "ok".
        CStatement check(m_pWrite, "PRAGMA quick_check(1)");
        if (!check || check.Step() != SQLITE_ROW || check.Text(0) != "ok")
            return IndexOpen::Damaged;
    }
    // The right id and version do not prove that the tables are there, and the statements below
    // rely on all four.
    for (const char* table : {"roots", "links", "refs", "resume"})
        if (!HasTable(m_pWrite, table))
            return IndexOpen::Damaged;
    CStatement mode(m_pWrite, "PRAGMA journal_mode=WAL");
    if (!mode || mode.Step() != SQLITE_ROW || !EqualsNoCase(mode.Text(0), "wal"))
        return IndexOpen::Damaged;
    // In WAL a commit then syncs only at checkpoints: a crash of the program loses nothing
    // committed, a power cut at most the last transactions; the file stays whole either way.
    Exec(m_pWrite, "PRAGMA synchronous=NORMAL");
    // A checkpoint copies every page the log holds back into the file and syncs it; rows land
    // on pages all over the address index, so a longer log copies each such page once for
    // several commits. (About 16 MB of log; the commits' safety is the same.)
    Exec(m_pWrite, "PRAGMA wal_autocheckpoint=4000");
    return result;
}

// Opened and Created give a working index, and so do Damaged, Foreign and Newer: the old file was
// then set aside, a fresh one made, and message tells the user. Failed and Locked leave no
// connection open, and BeginRun, PutLink and the look-ups then do nothing.
IndexOpen CCrawlIndex::Open(const std::string& folder, const std::string& rootUrl,
                            std::string& message) {
    Close();
    message.clear();
    m_strRoot = rootUrl;
    m_strPath = folder;
    if (!m_strPath.empty() && m_strPath.back() != '/')
        m_strPath += '/';
    m_strPath += kFileName;

    // Used twice, because the lock belongs to the file and not to its name: once the old file is
    // renamed, the new one in its place needs a lock of its own. A folder that cannot be made
    // shows up as the open's error.
    auto lock = [&]() -> IndexOpen {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Only a regular file: the database would wait for ever on a FIFO in its place.
        m_nLockFd = OpenRegularFile(AT_FDCWD, m_strPath, O_RDWR | O_CREAT, 0600);
        if (m_nLockFd < 0) {
            message =
                StrFormat("The crawl index %s could not be made (%s); this crawl runs without it.",
                          m_strPath.c_str(), std::strerror(errno));
            return IndexOpen::Failed;
        }
        // One run at a time may use it: two would interleave their rows and run marks.
        if (::flock(m_nLockFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_nLockFd);
            m_nLockFd = -1;
            message = StrFormat(
                "The crawl index %s is in use by another run; this crawl runs without it and "
                "fetches everything anew.",
                m_strPath.c_str());
            return IndexOpen::Locked;
        }
        return IndexOpen::Opened;
    };
    IndexOpen locked = lock();
    if (locked != IndexOpen::Opened)
        return locked;

    std::string problem;
    IndexOpen result = OpenFile(problem);
    if (result == IndexOpen::Damaged || result == IndexOpen::Foreign ||
        result == IndexOpen::Newer) {
        // Closed before the renames, so SQLite is done with the old names, and before the lock's
        // descriptor, for the reason given in Close.
        sqlite3_close_v2(m_pWrite);
        m_pWrite = nullptr;
        const std::string aside = SetAsideName(m_strPath);
        std::error_code ec;
        std::filesystem::rename(m_strPath, aside, ec);
        // The log may hold commits not yet in the main file, so it moves along under a matching
        // name ("x.bad1" and "x.bad1-wal"). Left behind, it would lie beside the new database as
        // if it were its own.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::error_code ignored;
            if (std::filesystem::exists(m_strPath + suffix, ignored))
                std::filesystem::rename(m_strPath + suffix, aside + suffix, ignored);
        }
        const char* what =
            result == IndexOpen::Foreign
                ? "The file %s is no crawl index of this program; it was set aside as %s and "
                  "this crawl fetches everything anew."
            : result == IndexOpen::Newer
                ? "The crawl index %s was written by a newer version of this program; it was set "
                  "aside as %s and this crawl fetches everything anew."
                : "The crawl index %s is damaged; it was set aside as %s and this crawl fetches "
                  "everything anew.";
        message = StrFormat(what, m_strPath.c_str(), aside.c_str());
        ::close(m_nLockFd);
        m_nLockFd = -1;
        if (ec || lock() != IndexOpen::Opened) {
            Close();
            return IndexOpen::Failed;
        }
        std::string ignored;
        // Anything but Created means the fresh file is not what stands there, so a second round of
        // setting aside is not tried.
        if (OpenFile(ignored) != IndexOpen::Created) {
            Close();
            return IndexOpen::Failed;
        }
    } else if (result == IndexOpen::Failed) {
        message =
            StrFormat("The crawl index %s could not be made (%s); this crawl runs without it.",
                      m_strPath.c_str(), problem.c_str());
        Close();
        return result;
    }

    // The root's row, made on its first run.
    {
        CStatement find(m_pWrite, "SELECT id, state, filters FROM roots WHERE url=?1");
        find.Bind(1, m_strRoot);
        if (find && find.Step() == SQLITE_ROW) {
            m_nRootId = find.Int(0);
            const std::int64_t state = find.Int(1);
            // The number comes from the file, so a value outside 1 to 3 becomes None, as does the
            // 0 of a new row. It is read before BeginRun overwrites it: Running found here belongs
            // to a run whose EndRun was not committed.
            m_previousState =
                state >= 1 && state <= 3 ? static_cast<IndexRunState>(state) : IndexRunState::None;
            m_strPreviousFilters = find.Text(2);
        } else {
            CStatement insert(m_pWrite, "INSERT INTO roots(url) VALUES(?1)");
            insert.Bind(1, m_strRoot);
            if (!insert || insert.Step() != SQLITE_DONE) {
                // The message is built before Close, which ends the connection that sqlite3_errmsg
                // reads.
                message = StrFormat(
                    "The crawl index %s could not be written (%s); this crawl runs without it.",
                    m_strPath.c_str(), sqlite3_errmsg(m_pWrite));
                Close();
                return IndexOpen::Failed;
            }
            m_nRootId = sqlite3_last_insert_rowid(m_pWrite);
        }
    }
    {
        CStatement highest(m_pWrite,
                           "SELECT max(coalesce((SELECT max(id) FROM links), 0),"
                           " coalesce((SELECT max(page) FROM refs), 0))");
        // The highest number in use, counting references whose link is gone. With 40 here, a row
        // inserted as 41 cannot have old references and WriteBatch skips the delete. If the query
        // fails, INT64_MAX makes it delete every time.
        m_nHighestId = highest && highest.Step() == SQLITE_ROW ? highest.Int(0) : INT64_MAX;
    }
    // A second connection, since in WAL mode readers go on while the writer commits.
    m_pRead = OpenConnection(m_strPath);
    if (!m_pRead) {
        Close();
        return IndexOpen::Failed;
    }
    m_bStop = false;
    m_writer = std::thread([this] { WriterMain(); });
    return result;
}

// The flag is set under the queue's lock, or the writer could test it, miss the change and sleep
// through the wake. WriterMain leaves only once the queue is empty, so rows queued before this
// call are dealt with when join returns.
void CCrawlIndex::StopWriter() {
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard lock(m_queueLock);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_writer.join();
}

// May be called at any stage and more than once; Open and the destructor do so. The order matters:
// the writer ends before its connection goes, and statements are finalised first, because
// sqlite3_close_v2 keeps a connection alive while one remains. The change list stays, so
// TakeChanges still works afterwards.
void CCrawlIndex::Close() {
    StopWriter();
    {
        std::lock_guard writing(m_writeLock);
        for (sqlite3_stmt** statement :
             {&m_pUpsert, &m_pInsert, &m_pTouch, &m_pClearReferences, &m_pInsertReference}) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
        }
    }
    {
        std::lock_guard lock(m_readLock);
        sqlite3_finalize(m_pFindLink);
        sqlite3_finalize(m_pFindReferences);
        sqlite3_finalize(m_pBeginRead);
        sqlite3_finalize(m_pEndRead);
        m_pFindLink = m_pFindReferences = m_pBeginRead = m_pEndRead = nullptr;
    }
    if (m_pRead)
        sqlite3_close_v2(m_pRead);
    m_pRead = nullptr;
    if (m_pWrite)
        sqlite3_close_v2(m_pWrite);
    m_pWrite = nullptr;
    // Last: closing another descriptor of the file while SQLite holds its locks would drop them.
    if (m_nLockFd >= 0)
        ::close(m_nLockFd);
    m_nLockFd = -1;
    {
        std::lock_guard prefetched(m_prefetchLock);
        m_prefetched.clear();
        m_prefetchedReferences.clear();
    }
    m_nRootId = 0;
    m_nHighestId = INT64_MAX;
    m_nRun = 0;
    m_bEarlierRows = false;
    m_previousState = IndexRunState::None;
    m_strPreviousFilters.clear();
    std::lock_guard lock(m_queueLock);
    m_queue.clear();
    // Rows dropped here count as dealt with, which keeps the two counters level for the next
    // Flush.
    m_nCommitted = m_nQueued;
}

std::vector<std::string> CCrawlIndex::ResumeList() {
    std::vector<std::string> list;
    std::lock_guard lock(m_readLock);
    // Declared after the lock, so it is finalised while the lock is still held. Without an open
    // index it is null and the list is empty.
    CStatement select(m_pRead, "SELECT url FROM resume WHERE root=?1 ORDER BY seq");
    if (!select)
        return list;
    select.Bind(1, m_nRootId);
    while (select.Step() == SQLITE_ROW)
        list.push_back(select.Text(0));
    return list;
}

// Gives the new run's number, 1 or more, or 0 when there is no index. The root is marked Running
// here and stays so until EndRun commits.
int CCrawlIndex::BeginRun(const std::string& filterText) {
    if (!m_pWrite)
        return 0;
    // Must come before m_writeLock is taken: Flush waits for the writer, and the writer needs that
    // lock in WriteBatch, so the two would wait for each other.
    Flush();
    std::lock_guard writing(m_writeLock);
    std::int64_t runs = 0;
    {
        CStatement select(m_pWrite, "SELECT runs FROM roots WHERE id=?1");
        select.Bind(1, m_nRootId);
        if (select && select.Step() == SQLITE_ROW)
            runs = select.Int(0);
    }
    // The stored count may be anything, so it is held to 0 up to 2^30 before the 1 is added, which
    // keeps the sum within an int. 4 gives run 5; -3 gives run 1.
    m_nRun = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(runs, 1 << 30))) + 1;
    CStatement update(m_pWrite, "UPDATE roots SET runs=?1, state=?2, filters=?3 WHERE id=?4");
    update.Bind(1, m_nRun);
    update.Bind(2, static_cast<std::int64_t>(IndexRunState::Running));
    update.Bind(3, filterText);
    update.Bind(4, m_nRootId);
    if (update)
        update.Step();
    {
        CStatement earlier(m_pWrite, "SELECT 1 FROM links WHERE root=?1 AND run<?2 LIMIT 1");
        earlier.Bind(1, m_nRootId);
        earlier.Bind(2, m_nRun);
        // Unknown counts as there: the look-ups then ask.
        m_bEarlierRows = !earlier || earlier.Step() != SQLITE_DONE;
    }
    {
        std::lock_guard prefetched(m_prefetchLock);
        m_prefetched.clear();
        m_prefetchedReferences.clear();
    }
    std::lock_guard lock(m_changeLock);
    m_changes.clear();
    m_changeAt.clear();
    return m_nRun;
}

// The resume list and the final state change in one transaction. When a step fails, the rollback
// brings back the former list and leaves the root marked Running.
void CCrawlIndex::EndRun(bool finished, const std::vector<std::string>& resume) {
    if (!m_pWrite)
        return;
    Flush();
    std::lock_guard writing(m_writeLock);
    if (!Exec(m_pWrite, "BEGIN"))
        return;
    CStatement clear(m_pWrite, "DELETE FROM resume WHERE root=?1");
    clear.Bind(1, m_nRootId);
    bool ok = clear && clear.Step() == SQLITE_DONE;
    CStatement insert(m_pWrite, "INSERT INTO resume(root, seq, url) VALUES(?1, ?2, ?3)");
    std::int64_t seq = 0;
    for (const std::string& url : resume) {
        if (!ok || !insert)
            break;
        // A statement that has been stepped takes no new bindings until it is reset.
        sqlite3_reset(insert.get());
        insert.Bind(1, m_nRootId);
        insert.Bind(2, seq++);
        insert.Bind(3, url);
        ok = insert.Step() == SQLITE_DONE;
    }
    CStatement state(m_pWrite, "UPDATE roots SET state=?1 WHERE id=?2");
    state.Bind(
        1, static_cast<std::int64_t>(finished ? IndexRunState::Finished : IndexRunState::Stopped));
    state.Bind(2, m_nRootId);
    ok = ok && state && state.Step() == SQLITE_DONE;
    Exec(m_pWrite, ok ? "COMMIT" : "ROLLBACK");
}

bool CCrawlIndex::FindLink(const std::string& url, CIndexLink& row) {
    std::lock_guard lock(m_readLock);
    // Sees committed rows only: one that PutLink has just queued is not found until its batch is
    // written.
    return ReadLinkLocked(url, row);
}

// Reads many addresses ahead, with the references of those whose kind is pageKind. An address with
// no row is kept as an empty optional, so TakeLink can answer "not there" without asking the file.
// m_prefetchLock is taken only after the reading, so TakeLink need not wait for the disk to get at
// rows laid ready earlier.
void CCrawlIndex::Prefetch(const std::vector<std::string>& urls, int pageKind) {
    std::vector<std::optional<CIndexLink>> rows(urls.size());
    std::vector<std::pair<std::int64_t, std::vector<CIndexReference>>> references;
    {
        std::lock_guard lock(m_readLock);
        if (!m_pRead)
            return;
        // One read transaction: the look-ups share its start and its end.
        auto prepare = [&](const char* sql, sqlite3_stmt*& statement) {
            return statement || sqlite3_prepare_v3(m_pRead, sql, -1, SQLITE_PREPARE_PERSISTENT,
                                                   &statement, nullptr) == SQLITE_OK;
        };
        // If the transaction cannot start, the look-ups still run, each as a read of its own.
        const bool began = prepare("BEGIN", m_pBeginRead) && prepare("COMMIT", m_pEndRead) &&
                           sqlite3_step(m_pBeginRead) == SQLITE_DONE;
        sqlite3_reset(m_pBeginRead);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            CIndexLink row;
            if (!ReadLinkLocked(urls[i], row))
                continue;
            if (row.m_nKind == pageKind) {
                references.emplace_back(row.m_nId, std::vector<CIndexReference>());
                // A list cut short by an error is dropped, so FindReferences will ask the file and
                // not take the part for the whole.
                if (!ReadReferencesLocked(row.m_nId, references.back().second))
                    references.pop_back();
            }
            rows[i] = std::move(row);
        }
        if (began) {
            // Left open, the connection would read this moment's file for ever.
            const bool ended = sqlite3_step(m_pEndRead) == SQLITE_DONE;
            sqlite3_reset(m_pEndRead);
            if (!ended)
                Exec(m_pRead, "ROLLBACK");
        }
    }
    std::lock_guard lock(m_prefetchLock);
    for (std::size_t i = 0; i < urls.size(); ++i)
        m_prefetched.insert_or_assign(urls[i], std::move(rows[i]));
    for (auto& [id, list] : references)
        m_prefetchedReferences.insert_or_assign(id, std::move(list));
}

// Each prefetched answer is good for one call: it is moved out and erased, and the next call for
// that address goes to the file. On false, row is left as it was.
bool CCrawlIndex::TakeLink(const std::string& url, CIndexLink& row) {
    {
        std::lock_guard lock(m_prefetchLock);
        if (auto it = m_prefetched.find(url); it != m_prefetched.end()) {
            const bool found = it->second.has_value();
            if (found)
                row = std::move(*it->second);
            m_prefetched.erase(it);
            return found;
        }
    }
    return FindLink(url, row);
}

// The caller holds m_readLock, which guards both the connection and the one shared statement. The
// statement is prepared on first use and kept until Close.
bool CCrawlIndex::ReadLinkLocked(const std::string& url, CIndexLink& row) {
    if (!m_pRead)
        return false;
    if (!m_pFindLink &&
        sqlite3_prepare_v3(m_pRead,
                           "SELECT id, local, status, kind, code, mime, length, saved_length,"
                           " last_modified, etag, info, parent, title, run, first_run"
                           " FROM links WHERE root=?1 AND url=?2",
                           -1, SQLITE_PREPARE_PERSISTENT, &m_pFindLink, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* const select = m_pFindLink;
    // Reset as it leaves: an open statement would hold its read, and the writer's checkpoints.
    struct CReset {
        sqlite3_stmt* p;
        ~CReset() {
            sqlite3_reset(p);
            sqlite3_clear_bindings(p);
        }
    } reset{select};
    sqlite3_bind_int64(select, 1, m_nRootId);
    sqlite3_bind_text(select, 2, url.data(), static_cast<int>(url.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(select) != SQLITE_ROW)
        return false;
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(select, i);
        const int size = sqlite3_column_bytes(select, i);
        return t && size > 0
                   ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(size))
                   : std::string();
    };
    auto number = [&](int i) { return sqlite3_column_int64(select, i); };
    // Numbers beyond 2^30 either way become 0, so a wild value in the file cannot wrap into a
    // plausible one: 200 stays 200, 2^31 gives 0.
    auto small = [&](int i) {
        const std::int64_t v = number(i);
        return v < -(1 << 30) || v > (1 << 30) ? 0 : static_cast<int>(v);
    };
    row = CIndexLink();
    row.m_nId = number(0);
    row.m_strUrl = url;
    row.m_strLocal = text(1);
    row.m_nStatus = small(2);
    row.m_nKind = small(3);
    row.m_nCode = small(4);
    row.m_strMime = text(5);
    // WriteBatch casts these to signed the same way, so all 64 bits survive the round trip.
    row.m_nLength = static_cast<std::uint64_t>(number(6));
    row.m_nSavedLength = static_cast<std::uint64_t>(number(7));
    row.m_ftLastModified = static_cast<std::uint64_t>(number(8));
    row.m_strETag = text(9);
    row.m_strInfo = text(10);
    row.m_strParent = text(11);
    row.m_strTitle = text(12);
    row.m_nRun = small(13);
    row.m_nFirstRun = small(14);
    return true;
}

// Takes prefetched lists like TakeLink, once each. True means the list is complete, and a page
// without references gives true and an empty list.
bool CCrawlIndex::FindReferences(std::int64_t linkId, std::vector<CIndexReference>& references) {
    references.clear();
    {
        std::lock_guard lock(m_prefetchLock);
        if (auto it = m_prefetchedReferences.find(linkId); it != m_prefetchedReferences.end()) {
            references = std::move(it->second);
            m_prefetchedReferences.erase(it);
            return true;
        }
    }
    std::lock_guard lock(m_readLock);
    return ReadReferencesLocked(linkId, references);
}

bool CCrawlIndex::ReadReferencesLocked(std::int64_t linkId,
                                       std::vector<CIndexReference>& references) {
    references.clear();
    if (!m_pRead)
        return false;
    if (!m_pFindReferences &&
        sqlite3_prepare_v3(m_pRead, "SELECT url, how FROM refs WHERE page=?1 ORDER BY seq", -1,
                           SQLITE_PREPARE_PERSISTENT, &m_pFindReferences, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* const select = m_pFindReferences;
    struct CReset {
        sqlite3_stmt* p;
        ~CReset() { sqlite3_reset(p); }
    } reset{select};
    sqlite3_bind_int64(select, 1, linkId);
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        CIndexReference reference;
        const unsigned char* t = sqlite3_column_text(select, 0);
        const int size = sqlite3_column_bytes(select, 0);
        if (t && size > 0)
            reference.m_strUrl.assign(reinterpret_cast<const char*>(t),
                                      static_cast<std::size_t>(size));
        // Bits outside the three known flags are dropped, as the file may hold any number.
        reference.m_nHow = static_cast<unsigned>(sqlite3_column_int64(select, 1)) &
                           (kRefEmbedded | kRefLocal | kRefOnline);
        if (!reference.m_strUrl.empty())
            references.push_back(std::move(reference));
    }
    // The loop also ends on an error, and only SQLITE_DONE shows that the last row was reached.
    return rc == SQLITE_DONE;
}

// Decides how a row will be written and queues it, without waiting for the disk. If previous
// matches in every field compared here, WriteBatch only touches the row: it updates status, code,
// info, parent and run. A new column must therefore join either this comparison or the touch
// statement, or its changes are lost. A null previous means no known row, and a plain insert is
// tried first. previous is read only during the call.
void CCrawlIndex::PutLink(CIndexLink row, std::optional<std::vector<CIndexReference>> references,
                          const CIndexLink* previous) {
    if (!m_pWrite)
        return;
    CQueued queued;
    // The full write would keep the stored first run unless it is 0; the touch keeps it always.
    queued.m_bTouch =
        previous && previous->m_nId > 0 && previous->m_strUrl == row.m_strUrl &&
        previous->m_strLocal == row.m_strLocal && previous->m_nKind == row.m_nKind &&
        previous->m_strMime == row.m_strMime && previous->m_nLength == row.m_nLength &&
        previous->m_nSavedLength == row.m_nSavedLength &&
        previous->m_ftLastModified == row.m_ftLastModified &&
        previous->m_strETag == row.m_strETag && previous->m_strTitle == row.m_strTitle &&
        (previous->m_nFirstRun != 0 || row.m_nFirstRun == 0);
    if (queued.m_bTouch)
        row.m_nId = previous->m_nId;
    queued.m_bNew = !previous;
    queued.m_row = std::move(row);
    // No list leaves the stored references alone, while an empty list removes them.
    if (references) {
        queued.m_bReferences = true;
        queued.m_references = std::move(*references);
    }
    bool wake;
    {
        std::lock_guard lock(m_queueLock);
        m_queue.push_back(std::move(queued));
        ++m_nQueued;
        // The writer sleeps either for a first row or for a full batch, so only those two sizes
        // need a wake; rows in between are picked up when its wait ends.
        wake = m_queue.size() >= kBatchRows || m_queue.size() == 1;
    }
    if (wake)
        m_wake.notify_one();
}

// Waits for the rows queued up to now; later ones do not prolong it. The counter also moves on for
// a batch that could not be written, so the wait ends even on a full disk, and returning does not
// prove the rows are stored.
void CCrawlIndex::Flush() {
    std::unique_lock lock(m_queueLock);
    if (!m_writer.joinable())
        return;
    const std::uint64_t target = m_nQueued;
    m_bFlush = true;
    m_wake.notify_one();
    m_done.wait(lock, [&] { return m_nCommitted >= target; });
    m_bFlush = false;
}

// The one consumer of the queue. It sleeps until a row comes, lets more gather for up to kBatchMs,
// then writes them together; a flush, a stop or a full batch cuts the gathering short. A stop ends
// the loop only once the queue is empty.
void CCrawlIndex::WriterMain() {
    std::unique_lock lock(m_queueLock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_bStop || !m_queue.empty(); });
        if (m_queue.empty() && m_bStop)
            break;
        // Rows gather for a moment: one transaction for many rows costs one disk sync.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBatchMs);
        m_wake.wait_until(lock, until,
                          [&] { return m_bStop || m_bFlush || m_queue.size() >= kBatchRows; });
        std::vector<CQueued> batch;
        batch.reserve(std::min(m_queue.size(), kBatchRows * 4));
        while (!m_queue.empty() && batch.size() < kBatchRows * 4) {
            batch.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        // The queue is unlocked during the write, so PutLink does not wait for the disk.
        lock.unlock();
        WriteBatch(batch);
        lock.lock();
        // Counted whether or not the write succeeded, or Flush would wait for ever after a
        // failure.
        m_nCommitted += batch.size();
        m_done.notify_all();
    }
}

// Writes a batch whole or not at all: any failing step ends the loop, and the rollback takes back
// the rows before it. IMMEDIATE asks for the write lock at the start, so a busy file is met here
// and not halfway through the rows.
bool CCrawlIndex::WriteBatch(std::vector<CQueued>& batch) {
    std::lock_guard writing(m_writeLock);
    if (!Exec(m_pWrite, "BEGIN IMMEDIATE"))
        return false;
    // A stored first run stays unless it is 0: 2 stays 2 when run 5 writes the row, 0 becomes 5.
    // RETURNING gives the row's id in both cases, where sqlite3_last_insert_rowid would not tell
    // the id of an updated row.
    CStatement upsert(
        m_pWrite,
        "INSERT INTO links(root, url, local, status, kind, code, mime, length, saved_length,"
        " last_modified, etag, info, parent, title, run, first_run)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"
        " ON CONFLICT(root, url) DO UPDATE SET local=excluded.local, status=excluded.status,"
        " kind=excluded.kind, code=excluded.code, mime=excluded.mime, length=excluded.length,"
        " saved_length=excluded.saved_length, last_modified=excluded.last_modified,"
        " etag=excluded.etag, info=excluded.info, parent=excluded.parent, title=excluded.title,"
        " run=excluded.run, first_run=CASE WHEN links.first_run<>0 THEN links.first_run"
        " ELSE excluded.first_run END"
        " RETURNING id",
        m_pUpsert);
    CStatement insertLink(
        m_pWrite,
        "INSERT INTO links(root, url, local, status, kind, code, mime, length, saved_length,"
        " last_modified, etag, info, parent, title, run, first_run)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
        m_pInsert);
    // Root and address are checked along with the id, so an id that now names another row changes
    // nothing.
    CStatement touch(m_pWrite,
                     "UPDATE links SET status=?2, code=?3, info=?4, parent=?5, run=?6"
                     " WHERE id=?1 AND root=?7 AND url=?8",
                     m_pTouch);
    CStatement clear(m_pWrite, "DELETE FROM refs WHERE page=?1", m_pClearReferences);
    CStatement insert(m_pWrite, "INSERT INTO refs(page, seq, url, how) VALUES(?1, ?2, ?3, ?4)",
                      m_pInsertReference);
    bool ok = upsert && insertLink && touch && clear && insert;
    for (CQueued& queued : batch) {
        if (!ok)
            break;
        const CIndexLink& row = queued.m_row;
        std::int64_t id = row.m_nId;
        if (queued.m_bTouch) {
            sqlite3_reset(touch.get());
            touch.Bind(1, id);
            touch.Bind(2, row.m_nStatus);
            touch.Bind(3, row.m_nCode);
            touch.BindKept(4, row.m_strInfo);
            touch.BindKept(5, row.m_strParent);
            touch.Bind(6, row.m_nRun);
            touch.Bind(7, m_nRootId);
            touch.BindKept(8, row.m_strUrl);
            // Not the row it was (rows are never removed, but the file is outside input): the
            // full write.
            if (touch.Step() != SQLITE_DONE) {
                ok = false;
                break;
            }
            // With the mark gone the row falls through to the upsert below, as m_bNew is false for
            // a row that had a previous one.
            if (sqlite3_changes(m_pWrite) != 1)
                queued.m_bTouch = false;
        }
        // The numbers follow the column list shared by both insert texts, so a new column has to
        // go into all three. The strings belong to batch, which lives past the commit.
        auto bindRow = [&](CStatement& statement) {
            sqlite3_reset(statement.get());
            statement.Bind(1, m_nRootId);
            statement.BindKept(2, row.m_strUrl);
            statement.BindKept(3, row.m_strLocal);
            statement.Bind(4, row.m_nStatus);
            statement.Bind(5, row.m_nKind);
            statement.Bind(6, row.m_nCode);
            statement.BindKept(7, row.m_strMime);
            statement.Bind(8, static_cast<std::int64_t>(row.m_nLength));
            statement.Bind(9, static_cast<std::int64_t>(row.m_nSavedLength));
            statement.Bind(10, static_cast<std::int64_t>(row.m_ftLastModified));
            statement.BindKept(11, row.m_strETag);
            statement.BindKept(12, row.m_strInfo);
            statement.BindKept(13, row.m_strParent);
            statement.BindKept(14, row.m_strTitle);
            statement.Bind(15, row.m_nRun);
            statement.Bind(16, row.m_nFirstRun);
        };
        // A link no earlier run met (every link of a first copy): inserted without the
        // upsert's look-up of the row it would update. The row may be there all the same (an
        // earlier attempt of this run): then the upsert.
        bool inserted = false;
        if (!queued.m_bTouch && queued.m_bNew) {
            bindRow(insertLink);
            // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19, which is
            // SQLITE_CONSTRAINT. Such a failure undoes this insert alone and leaves the
            // transaction open for the upsert; any other error ends the batch.
            const int rc = insertLink.Step();
            if (rc == SQLITE_DONE) {
                inserted = true;
                id = sqlite3_last_insert_rowid(m_pWrite);
            } else if ((rc & 0xFF) != SQLITE_CONSTRAINT) {
                ok = false;
                break;
            }
        }
        if (!queued.m_bTouch && !inserted) {
            bindRow(upsert);
            if (upsert.Step() != SQLITE_ROW) {
                ok = false;
                break;
            }
            // The id has to be read while the statement stands on its row; the second step then
            // runs it to its end.
            id = upsert.Int(0);
            ok = upsert.Step() == SQLITE_DONE;
        }
        if (!ok || !queued.m_bReferences)
            continue;
        // A row numbered above every one the file had at its opening has no references yet.
        if (!inserted || id <= m_nHighestId) {
            // A row that was updated may have old references even when its id is new to this run,
            // so only a fresh insert above the highest id skips this. Without the delete, the new
            // list's seq numbers would collide with the old ones.
            sqlite3_reset(clear.get());
            clear.Bind(1, id);
            ok = clear.Step() == SQLITE_DONE;
        }
        std::int64_t seq = 0;
        for (const CIndexReference& reference : queued.m_references) {
            if (!ok)
                break;
            sqlite3_reset(insert.get());
            insert.Bind(1, id);
            insert.Bind(2, seq++);
            insert.BindKept(3, reference.m_strUrl);
            insert.Bind(4, reference.m_nHow);
            ok = insert.Step() == SQLITE_DONE;
        }
    }
    if (auto hook = g_commitHook.load(); ok && hook)
        hook(g_commitContext.load());
    if (!ok || !Exec(m_pWrite, "COMMIT")) {
        // A disk that is full or failing costs the index these rows, never the copy.
        if (!m_bWriteFailed.exchange(true))
            LogMessage(StrFormat("The crawl index %s could not be written (%s).", m_strPath.c_str(),
                                 sqlite3_errmsg(m_pWrite)));
        // Comes after the log line, since running another statement replaces the error text.
        Exec(m_pWrite, "ROLLBACK");
        return false;
    }
    return true;
}

// Keeps one entry for each address: a later change replaces the earlier one in its old place.
// Noting A, B and A again leaves the newer A first, then B. m_changeAt holds positions in
// m_changes, which stay right because entries are only appended or cleared together with the map.
void CCrawlIndex::NoteChange(CrawlChange change) {
    std::lock_guard lock(m_changeLock);
    auto [it, added] = m_changeAt.try_emplace(change.strUrl, m_changes.size());
    if (added)
        m_changes.push_back(std::move(change));
    else
        m_changes[it->second] = std::move(change);
}

std::vector<CrawlChange> CCrawlIndex::TakeChanges() {
    std::lock_guard lock(m_changeLock);
    std::vector<CrawlChange> changes = std::move(m_changes);
    // A moved-from vector has no promised content, so it is cleared. The map goes with it, or its
    // positions would point past the end of the new list.
    m_changes.clear();
    m_changeAt.clear();
    return changes;
}
