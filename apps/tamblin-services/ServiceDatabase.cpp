/*
 * Stores scenes with their shots, the processing queue, pending push payloads and gallery sessions
 * in an SQLite file through one connection. open checks the schema version and migrates older
 * files. Each public method takes the mutex, and writes wrap their statements in a Transaction, so
 * a failed step rolls back everything before it. Statement and Transaction finalize or roll back
 * when they leave scope. updateScene keeps the queue table in step with scene states and can
 * record a push in the same commit.
 */
#include "ServiceDatabase.h"

#include "platform/Failure.h"
#include "platform/Log.h"

#include <sqlite3.h>

#include <map>
#include <utility>

namespace tamblin::services {

namespace {

// Version 1: scenes, shots, pushes. Version 2: the creating request's
// signature of a scene, gallery sessions. Version 3: the processing queue.
constexpr int kSchemaVersion = 3;

// Every table is created only if missing, so the text runs on new and older files alike. Shots are
// keyed by scene and object name. The queue's AUTOINCREMENT numbers keep rising and give the
// processing order, and push ids give delivery order.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS scenes (
    number INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    owner TEXT NOT NULL,
    device_token TEXT NOT NULL,
    state TEXT NOT NULL,
    face_count INTEGER NOT NULL DEFAULT 0,
    failure TEXT NOT NULL DEFAULT '',
    signature TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS scenes_by_signature ON scenes(signature);
CREATE TABLE IF NOT EXISTS shots (
    scene_id TEXT NOT NULL REFERENCES scenes(id),
    position INTEGER NOT NULL,
    object_name TEXT NOT NULL,
    focal REAL NOT NULL,
    PRIMARY KEY (scene_id, object_name)
);
CREATE TABLE IF NOT EXISTS sessions (
    session TEXT PRIMARY KEY,
    member TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS queue (
    number INTEGER PRIMARY KEY AUTOINCREMENT,
    scene_id TEXT NOT NULL UNIQUE REFERENCES scenes(id)
);
CREATE TABLE IF NOT EXISTS pushes (
    id INTEGER PRIMARY KEY,
    device_token TEXT NOT NULL,
    payload TEXT NOT NULL
);
)sql";

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* connection, const char* sql) : m_connection(connection)
    {
        // A failed prepare leaves a null statement: next then reports no rows and run fails with
        // the connection's message.
        if (sqlite3_prepare_v2(connection, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t number)
    {
        sqlite3_bind_int64(m_statement, index, number);
        return *this;
    }
    Statement& bind(int index, double number)
    {
        sqlite3_bind_double(m_statement, index, number);
        return *this;
    }
    // True while there is a row to read.
    bool next() { return m_statement != nullptr && sqlite3_step(m_statement) == SQLITE_ROW; }
    // Runs a statement without results; false with the reason on failure.
    bool run(std::string* error)
    {
        if (m_statement == nullptr) {
            return platform::fail(error, std::string("service database: ") + sqlite3_errmsg(m_connection));
        }
        const int status = sqlite3_step(m_statement);
        // SQLITE_ROW counts as success, so a statement that yields rows is stepped only to its
        // first row.
        if (status != SQLITE_DONE && status != SQLITE_ROW) {
            return platform::fail(error, std::string("service database: ") + sqlite3_errmsg(m_connection));
        }
        return true;
    }
    std::string text(int column) const
    {
        // Calling sqlite3_column_text before sqlite3_column_bytes gives the byte length of the
        // text form; NULL reads as an empty string.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return bytes == nullptr ? std::string()
                                : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }

private:
    sqlite3* m_connection;
    sqlite3_stmt* m_statement = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* connection) : m_connection(connection)
    {
        // IMMEDIATE takes the write lock at the start, so competing writers wait out the busy
        // timeout at BEGIN.
        m_begun = sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction()
    {
        // Any return before commit lands here and undoes the statements run so far.
        if (m_begun && !m_committed) {
            sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool commit(std::string* error)
    {
        // Fails without trying when BEGIN did not succeed.
        if (!m_begun || sqlite3_exec(m_connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return platform::fail(error, std::string("service database: ") + sqlite3_errmsg(m_connection));
        }
        m_committed = true;
        return true;
    }

private:
    sqlite3* m_connection;
    bool m_begun = false;
    bool m_committed = false;
};

} // namespace

const char* ServiceDatabase::stateName(State state)
{
    switch (state) {
    case State::Created:
        return "created";
    case State::Processing:
        return "processing";
    case State::Ready:
        return "ready";
    case State::Failed:
        return "failed";
    case State::Cancelled:
        return "cancelled";
    }
    // Reached only with a value outside the enumerators.
    return "created";
}

std::optional<ServiceDatabase::State> ServiceDatabase::parseState(const std::string& text)
{
    for (State state : {State::Created, State::Processing, State::Ready, State::Failed, State::Cancelled}) {
        if (text == stateName(state)) {
            return state;
        }
    }
    return std::nullopt;
}

std::unique_ptr<ServiceDatabase> ServiceDatabase::open(const std::string& file, std::string* error)
{
    sqlite3* connection = nullptr;
    // FULLMUTEX makes SQLite serialize use of the connection across threads; the file is created
    // if missing.
    if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite may hand back a handle even on failure, and it must be closed; a null one means
        // it could not allocate.
        const std::string reason = connection != nullptr ? sqlite3_errmsg(connection) : "out of memory";
        sqlite3_close(connection);
        platform::fail(error, "cannot open the service database " + file + ": " + reason);
        return nullptr;
    }
    std::unique_ptr<ServiceDatabase> database(new ServiceDatabase(connection));
    // Writers wait for each other rather than fail; WAL lets readers go on
    // while one writes. synchronous=FULL syncs the log at every commit: what
    // was answered survives a killed process and a lost machine alike.
    sqlite3_busy_timeout(connection, 5000);
    std::string reason;
    std::int64_t found = -1;
    {
        Statement version(connection, "PRAGMA user_version");
        // A new file reads 0. A failed query gives -1, which is refused along with numbers above
        // kSchemaVersion.
        found = version.next() ? version.number(0) : -1;
    }
    if (found > kSchemaVersion || found < 0) {
        platform::fail(error, file + " is a service database of a later version (" + std::to_string(found) + ")");
        return nullptr;
    }
    if (sqlite3_exec(connection, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", nullptr, nullptr,
                     nullptr)
            != SQLITE_OK
        || !database->execute(std::string(found == 1 ? "ALTER TABLE scenes ADD COLUMN signature TEXT NOT NULL DEFAULT '';" : "")
                                  + kSchema
                                  + (found < 3 ? "INSERT OR IGNORE INTO queue (scene_id) SELECT id FROM scenes WHERE state = "
                                                 "'processing' ORDER BY number;"
                                               : "")
                                  + "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";",
                              &reason)) {
        platform::fail(error,
                       "cannot set up the service database " + file + ": "
                           + (reason.empty() ? std::string(sqlite3_errmsg(connection)) : reason));
        return nullptr;
    }
    return database;
}

ServiceDatabase::ServiceDatabase(sqlite3* connection) : m_connection(connection) { }

ServiceDatabase::~ServiceDatabase() { sqlite3_close(m_connection); }

bool ServiceDatabase::execute(const std::string& sql, std::string* error) const
{
    // sqlite3_exec runs the statements in turn and stops at the first error, which the Transaction
    // then rolls back.
    Transaction transaction(m_connection);
    char* message = nullptr;
    if (sqlite3_exec(m_connection, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message != nullptr ? message : "failed";
        sqlite3_free(message);
        return platform::fail(error, "service database: " + reason);
    }
    return transaction.commit(error);
}

std::vector<ServiceDatabase::Scene> ServiceDatabase::scenes(std::string* error) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Scene> scenes;
    std::map<std::string, std::size_t> index;
    Statement rows(m_connection,
                   "SELECT id, name, owner, device_token, state, face_count, failure, signature FROM scenes ORDER BY number");
    // A row with an unknown state text is reported through error and left out; the other scenes
    // are still returned.
    while (rows.next()) {
        Scene scene;
        scene.id = rows.text(0);
        scene.name = rows.text(1);
        scene.owner = rows.text(2);
        scene.deviceToken = rows.text(3);
        const auto state = parseState(rows.text(4));
        if (!state) {
            platform::fail(error, "scene " + scene.id + " has an unknown state " + rows.text(4));
            continue;
        }
        scene.state = *state;
        scene.faceCount = static_cast<long>(rows.number(5));
        scene.failure = rows.text(6);
        scene.signature = rows.text(7);
        index[scene.id] = scenes.size();
        scenes.push_back(std::move(scene));
    }
    // Shots attach through the id-to-position map in position order per scene; shots of scenes
    // left out are dropped.
    Statement shots(m_connection, "SELECT scene_id, object_name, focal FROM shots ORDER BY scene_id, position");
    while (shots.next()) {
        const auto owner = index.find(shots.text(0));
        if (owner != index.end()) {
            scenes[owner->second].shots.push_back({shots.text(1), shots.real(2)});
        }
    }
    return scenes;
}

std::int64_t ServiceDatabase::sceneCount() const
{
    std::lock_guard lock(m_mutex);
    // Gives the highest scene number stored, not a row count; an empty table gives 0.
    Statement count(m_connection, "SELECT coalesce(max(number), 0) FROM scenes");
    return count.next() ? count.number(0) : 0;
}

bool ServiceDatabase::addScene(const Scene& scene, std::string* error)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_connection);
    Statement insert(m_connection,
                     "INSERT INTO scenes (id, name, owner, device_token, state, face_count, failure, signature) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, scene.id).bind(2, scene.name).bind(3, scene.owner).bind(4, scene.deviceToken);
    insert.bind(5, std::string(stateName(scene.state)))
        .bind(6, static_cast<std::int64_t>(scene.faceCount))
        .bind(7, scene.failure);
    insert.bind(8, scene.signature);
    // A duplicate id fails the UNIQUE constraint and returns false with the reason.
    if (!insert.run(error)) {
        return false;
    }
    // Shots are numbered from 0 in the order given, in the same transaction, so a failed shot
    // insert leaves neither the scene nor any shot behind.
    for (std::size_t position = 0; position < scene.shots.size(); ++position) {
        Statement shot(m_connection, "INSERT INTO shots (scene_id, position, object_name, focal) VALUES (?, ?, ?, ?)");
        shot.bind(1, scene.id).bind(2, static_cast<std::int64_t>(position)).bind(3, scene.shots[position].objectName);
        if (!shot.bind(4, scene.shots[position].focal35).run(error)) {
            return false;
        }
    }
    return transaction.commit(error);
}

bool ServiceDatabase::addShot(const std::string& sceneId, const Shot& shot, std::string* error)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_connection);
    // The position is the scene's current shot count, so the first shot gets 0 and the third 2. A
    // second shot with the same object name hits the primary key and is ignored, still returning
    // true.
    Statement insert(m_connection,
                     "INSERT OR IGNORE INTO shots (scene_id, position, object_name, focal) "
                     "SELECT ?1, (SELECT count(*) FROM shots WHERE scene_id = ?1), ?2, ?3");
    if (!insert.bind(1, sceneId).bind(2, shot.objectName).bind(3, shot.focal35).run(error)) {
        return false;
    }
    return transaction.commit(error);
}

bool ServiceDatabase::updateScene(const Scene& scene, Push* push, std::string* error)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_connection);
    // An id with no row updates nothing and still succeeds.
    Statement update(m_connection, "UPDATE scenes SET state = ?, failure = ?, face_count = ? WHERE id = ?");
    update.bind(1, std::string(stateName(scene.state))).bind(2, scene.failure);
    if (!update.bind(3, static_cast<std::int64_t>(scene.faceCount)).bind(4, scene.id).run(error)) {
        return false;
    }
    // A scene waits in the queue exactly while it is processing.
    Statement queue(m_connection,
                    scene.state == State::Processing ? "INSERT OR IGNORE INTO queue (scene_id) VALUES (?)"
                                                     : "DELETE FROM queue WHERE scene_id = ?");
    // INSERT OR IGNORE keeps an already queued scene at its original number, so repeated
    // Processing updates do not move it back.
    if (!queue.bind(1, scene.id).run(error)) {
        return false;
    }
    if (push != nullptr) {
        Statement insert(m_connection, "INSERT INTO pushes (device_token, payload) VALUES (?, ?)");
        if (!insert.bind(1, push->deviceToken).bind(2, push->payload).run(error)) {
            return false;
        }
        // The new row's id is written back into push so it can later be passed to dropPushes.
        push->id = sqlite3_last_insert_rowid(m_connection);
    }
    return transaction.commit(error);
}

std::vector<std::string> ServiceDatabase::queue() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> scenes;
    // By number, the order scenes entered the queue.
    Statement rows(m_connection, "SELECT scene_id FROM queue ORDER BY number");
    while (rows.next()) {
        scenes.push_back(rows.text(0));
    }
    return scenes;
}

std::vector<ServiceDatabase::Push> ServiceDatabase::pendingPushes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Push> pushes;
    // Oldest first by id.
    Statement rows(m_connection, "SELECT id, device_token, payload FROM pushes ORDER BY id");
    while (rows.next()) {
        pushes.push_back({rows.number(0), rows.text(1), rows.text(2)});
    }
    return pushes;
}

void ServiceDatabase::dropPushes(const std::vector<std::int64_t>& ids)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_connection);
    for (const std::int64_t id : ids) {
        // Failures of single deletes are ignored; only a failed commit is logged, and then none of
        // the deletes stick.
        Statement remove(m_connection, "DELETE FROM pushes WHERE id = ?");
        remove.bind(1, id).run(nullptr);
    }
    std::string error;
    if (!transaction.commit(&error)) {
        platform::log::warning(error + " (taken pushes may be sent again)");
    }
}

bool ServiceDatabase::addSession(const std::string& session, const std::string& member, std::string* error)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_connection);
    // An existing session is overwritten with the new member.
    Statement insert(m_connection, "INSERT OR REPLACE INTO sessions (session, member) VALUES (?, ?)");
    if (!insert.bind(1, session).bind(2, member).run(error)) {
        return false;
    }
    return transaction.commit(error);
}

std::map<std::string, std::string> ServiceDatabase::sessions() const
{
    std::lock_guard lock(m_mutex);
    std::map<std::string, std::string> sessions;
    // No order is asked of SQLite; the map orders the sessions by their text.
    Statement rows(m_connection, "SELECT session, member FROM sessions");
    while (rows.next()) {
        sessions[rows.text(0)] = rows.text(1);
    }
    return sessions;
}

} // namespace tamblin::services
