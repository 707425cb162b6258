// A crawl killed (SIGKILL) at chosen moments, between the crawl index's transactions and in the
// middle of one, and then run again: the new run takes the crawl up from the index, fetches no
// object the killed run had finished and the index had committed, and leaves the same copy as
// a crawl that was never interrupted.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/StrUtil.h"
#include "e2e/SiteCrawl.h"
#include "index/CCrawlIndex.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"
#include "url/UrlUtil.h"

namespace {

// The generator's sequence is fixed by the standard, so a seed gives the same bytes on each run.
// Different seeds keep the files apart, so that one saved under another's name shows up in the
// comparison.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Addresses the index holds as saved whole; empty when it cannot be read (yet).
std::set<std::string> CompleteInIndex(const std::string& path) {
    std::set<std::string> complete;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing index makes the open fail, instead of leaving an empty
    // database where the child is about to create its own.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // The child may hold a lock while it commits; wait up to a second for it rather than fail
        // at once.
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        // Before the child has made its table the prepare fails and the set stays empty, which the
        // polling test takes as not yet. Each address is copied into the set, as SQLite's text
        // pointer lasts only until the next step.
        if (sqlite3_prepare_v2(db, "SELECT url FROM links WHERE status=2", -1, &statement,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                complete.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // Finalizing the null statement that a failed prepare leaves does nothing.
        sqlite3_finalize(statement);
    }
    // A failed open usually hands back a handle too, which has to be closed; closing null does
    // nothing.
    sqlite3_close(db);
    return complete;
}

// The crawl as a child process, its output in a file.
class CChild {
public:
    CChild(const std::vector<std::string>& args, const std::string& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The actions run in the order they were added, so descriptor 1 is already the output file
        // when 2 becomes its duplicate.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // posix_spawn takes pointers to writable characters. These strings own the buffers that
        // argv points into, so they must stay alive and unchanged until the call returns.
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // An ASSERT that fails returns from the test early; the destructor then still ends and reaps
    // the child.
    ~CChild() { Kill(); }
    // Tells whether a child is still held, without asking the system: one that has exited counts
    // as running until Ended() or Kill() reaps it.
    bool Running() const { return m_pid > 0; }
    // Whether it ended by itself (then it cannot be killed at the moment wanted).
    bool Ended() {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child lives. Once it is reaped its number may
        // be given to another process, so it is forgotten here and Kill() has nothing left to
        // signal.
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        return m_pid <= 0;
    }
    // SIGKILL cannot be caught, so the child gets no chance to commit or tidy up. The wait that
    // follows returns once the process is gone, and its file locks with it.
    void Kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    // -1 while there is no child to look after. Passed to kill() it would mean every process that
    // may be signalled, hence the test for <= 0 before each use.
    pid_t m_pid = -1;
};

struct CRequest {
    std::string m_strTarget, m_strStatus;
};

// Takes the first three words of a log line: "GET /p0.html 200 ..." gives the target /p0.html and
// the status 200. A line with fewer words is dropped.
std::vector<CRequest> Requests(const std::string& log) {
    std::vector<CRequest> requests;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string method;
        CRequest request;
        if (words >> method >> request.m_strTarget >> request.m_strStatus)
            requests.push_back(request);
    }
    return requests;
}

// The copy of the site's server (the run's report beside it tells times, not the copy), with
// the save folder's own name taken out.
std::map<std::string, std::string> Copy(const std::string& save, const std::string& host) {
    std::map<std::string, std::string> tree;
    for (auto& [name, bytes] : ReadTree(save))
        if (name.compare(0, host.size() + 1, host + "/") == 0) {
            tree[name] = bytes;
            // Two copies lie in different save folders, so any full path written into a file would
            // differ; with one placeholder for both, the bytes can be compared directly.
            ReplaceAll(tree[name], save + "/", "<save folder>/");
        }
    return tree;
}

// Holds the site and one uninterrupted crawl of it, the reference that each killed and resumed
// copy is measured against.
class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CNginxServer::Available()) << "no nginx on this machine";
        // Binaries come slowly, so the crawl is under way for a while.
        ASSERT_TRUE(m_crawl.Serve("location ~ \\.bin$ { limit_rate 1m; }"))
            << m_crawl.Server().ErrorText();
        const std::string www = m_crawl.Www();
        std::string index = "<html><body><a href=\"big.bin\">big</a>";
        // Page i links to page i + 1, and page 11 back to page 0 since 12 % 12 is 0. With the
        // index, 12 pages, 12 images and big.bin the site has 26 files, well above the 14 saved
        // objects the latest kill waits for.
        for (int i = 0; i < kPages; ++i) {
            index += "<a href=\"p" + std::to_string(i) + ".html\">p</a>";
            WriteFileBytes(www + "/p" + std::to_string(i) + ".html",
                           "<html><body><img src=\"b" + std::to_string(i) + ".bin\"><a href=\"p" +
                               std::to_string((i + 1) % kPages) +
                               ".html\">next</a><a href=\"index.html\">home</a></body></html>");
            WriteFileBytes(www + "/b" + std::to_string(i) + ".bin",
                           RandomBytes(150000, static_cast<unsigned>(i)));
        }
        WriteFileBytes(www + "/index.html", index + "</body></html>");
        // At 1 MiB a second this file alone takes over two seconds, and each 150000-byte image
        // about a seventh of one.
        WriteFileBytes(www + "/big.bin", RandomBytes(2500000, 99));
        m_strReference = m_crawl.NewSaveFolder("reference");
        // Two threads, as in the child process and in the run that resumes.
        ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), m_strReference, 2));
        ASSERT_EQ(m_crawl.Doc().GetLastRun().m_nFailed, 0) << m_crawl.Log();
    }

    static constexpr int kPages = 12;
    CSiteCrawl m_crawl;
    std::string m_strReference;
};

TEST_F(CrashTest, AKilledCrawlIsTakenUpFetchingNothingFinishedAndEndsAsAWholeCopy) {
    struct CMoment {
        const char* name;
        std::size_t completeRows;  // kill once the index has committed this many saved objects
        int insideTransaction;     // or inside this transaction, its rows written, uncommitted
    } const moments[] = {
        {"between transactions, early", 2, 0},
        {"between transactions, late", 14, 0},
        {"inside the second transaction", 0, 2},
    };
    const std::map<std::string, std::string> reference =
        Copy(m_strReference, HostFolderOf(m_crawl.Url("")));
    for (const CMoment& moment : moments) {
        SCOPED_TRACE(moment.name);
        const std::string save = m_crawl.NewSaveFolder(std::string("killed-") + moment.name);
        const std::string index = save + "/" + CCrawlIndex::kFileName;
        // Beside the save folder and not in it, so the marker cannot become part of the copy.
        const std::string marker = save + ".marker";
        // The child accepts either two arguments or four, so the marker and the transaction number
        // are added together or not at all.
        std::vector<std::string> args = {SG_CRASH_CHILD, m_crawl.Url("/"), save};
        if (moment.insideTransaction > 0) {
            args.push_back(marker);
            args.push_back(std::to_string(moment.insideTransaction));
        }
        {
            CChild child(args, save + ".out");
            ASSERT_TRUE(child.Running());
            bool due = false;
            // 3000 polls of 10 ms give the moment at least 30 s to come. A child held inside a
            // transaction sleeps for 60 s, so it is normally still there when the marker is seen.
            for (int i = 0; i < 3000 && !due && !child.Ended(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Rows not yet committed are invisible to another connection, so a moment inside a
                // transaction has to be told by the marker file.
                due = moment.insideTransaction > 0
                          ? FileExists(marker)
                          : CompleteInIndex(index).size() >= moment.completeRows;
            }
            ASSERT_TRUE(due) << "the crawl ended before the moment came: "
                             << ReadFileBytes(save + ".out");
            child.Kill();
        }
        // Read after the child is dead, so this is what the next run will find. It may exceed
        // completeRows, as the child goes on saving between the last poll and the kill.
        const std::set<std::string> finished = CompleteInIndex(index);
        if (moment.completeRows > 0) {
            EXPECT_GE(finished.size(), moment.completeRows);
        }
        EXPECT_LT(finished.size(), reference.size()) << "killed before the end";

        // What the log holds so far belongs to the reference and the killed run; requests of the
        // resumed run come after this offset.
        const std::size_t offset = m_crawl.Server().AccessLog().size();
        ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 2));
        const std::string& log = m_crawl.Log();
        EXPECT_EQ(log.find("set aside"), std::string::npos) << "the index is not damaged: " << log;
        // A kill inside an early transaction may leave no finished object committed, and then
        // there is nothing to remember or resume.
        if (!finished.empty()) {
            EXPECT_NE(log.find("The crawl index remembers " + std::to_string(finished.size()) +
                               " saved objects"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(m_crawl.Doc().GetLastRun().m_nFailed, 0) << log;
        if (!finished.empty()) {
            EXPECT_NE(log.find("Resuming download."), std::string::npos) << log;
        }
        // nginx logs a request once it is done with it: the copy's check waits for the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string access = m_crawl.Server().AccessLog().substr(offset);
        for (const CRequest& request : Requests(access))
            if (finished.count(m_crawl.Url(request.m_strTarget))) {
                // Asking about a finished object again is allowed, for instance on condition with
                // the answer 304; a 200 means its whole body was sent a second time.
                EXPECT_NE(request.m_strStatus, "200")
                    << "a finished object fetched whole again: " << request.m_strTarget;
            }
        const std::map<std::string, std::string> copy = Copy(save, HostFolderOf(m_crawl.Url("")));
        std::vector<std::string> differ;
        for (const auto& [name, bytes] : reference)
            if (!copy.count(name) || copy.at(name) != bytes)
                differ.push_back(name);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list. Files the reference lacks are caught by the size check that follows.
        EXPECT_TRUE(differ.empty()) << "not as the uninterrupted copy: " << differ.front();
        EXPECT_EQ(copy.size(), reference.size());
    }
}

}  // namespace
