#pragma once

// The project tree's save done plainly through SQLite, as a program that writes the registry's own
// schema itself would: one transaction in WAL mode with synchronous=FULL that deletes the old
// subtree, then an INSERT for each key and one prepared INSERT run for each of its values. What
// the registry's save costs is held against it.

#include "plat/registry.h"

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A saved subtree, its keys in the order they were read, each after its parent.
struct PlainKey {
    struct Value {
        std::string name;
        DWORD type;
        std::string data;
    };
    // Its parent's place in the list; -1 for the subtree's top.
    int parent;
    std::string name;
    std::vector<Value> values;
};

// The subtree below key as the registry holds it, key itself first.
inline void readSubtree(HKEY key, const std::string& name, int parent, std::vector<PlainKey>& out)
{
    const int at = static_cast<int>(out.size());
    out.push_back({parent, name, {}});
    std::string valueName(16384, '\0');
    std::string data;
    for (DWORD i = 0;; ++i) {
        DWORD chars = static_cast<DWORD>(valueName.size());
        DWORD type = 0, size = 0;
        if (RegEnumValueA(key, i, valueName.data(), &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        data.assign(size, '\0');
        chars = static_cast<DWORD>(valueName.size());
        RegEnumValueA(key, i, valueName.data(), &chars, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        out[at].values.push_back({valueName.substr(0, chars), type, data});
    }
    char child[256];
    for (DWORD i = 0; RegEnumKeyA(key, i, child, sizeof child) == ERROR_SUCCESS; ++i) {
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, child, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            throw std::runtime_error("the saved tree cannot be read");
        readSubtree(sub, child, at, out);
        RegCloseKey(sub);
    }
}

class PlainTreeSave {
public:
    // file: a new database, given the registry's schema and a first copy of the subtree.
    PlainTreeSave(const std::string& file, std::vector<PlainKey> keys) : m_keys(std::move(keys))
    {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            fail("open");
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
             "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
             " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
             "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL,"
             " data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
             "INSERT INTO keys(parent, name) VALUES(0, 'PicFlorvane');");
        m_place = sqlite3_last_insert_rowid(m_db);
        save();
    }
    ~PlainTreeSave() { sqlite3_close(m_db); }
    PlainTreeSave(const PlainTreeSave&) = delete;
    PlainTreeSave& operator=(const PlainTreeSave&) = delete;

    size_t valueCount() const
    {
        size_t n = 0;
        for (const PlainKey& key : m_keys)
            n += key.values.size();
        return n;
    }
    size_t keyCount() const { return m_keys.size(); }

    void save()
    {
        exec("BEGIN IMMEDIATE");
        const char* subtree = "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 AND name=?2"
                              " UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent=sub.id)";
        Statement values(m_db, std::string("DELETE FROM vals WHERE key IN (") + subtree + " SELECT id FROM sub)");
        Statement keys(m_db, std::string("DELETE FROM keys WHERE id IN (") + subtree + " SELECT id FROM sub)");
        for (Statement* s : {&values, &keys}) {
            sqlite3_bind_int64(s->stmt, 1, m_place);
            sqlite3_bind_text(s->stmt, 2, m_keys[0].name.c_str(), -1, SQLITE_STATIC);
            s->run();
        }
        Statement key(m_db, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
        Statement value(m_db, "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)");
        std::vector<sqlite3_int64> ids;
        ids.reserve(m_keys.size());
        for (const PlainKey& k : m_keys) {
            sqlite3_bind_int64(key.stmt, 1, k.parent < 0 ? m_place : ids[size_t(k.parent)]);
            sqlite3_bind_text(key.stmt, 2, k.name.c_str(), -1, SQLITE_STATIC);
            key.run();
            ids.push_back(sqlite3_last_insert_rowid(m_db));
            for (const PlainKey::Value& v : k.values) {
                sqlite3_bind_int64(value.stmt, 1, ids.back());
                sqlite3_bind_text(value.stmt, 2, v.name.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int64(value.stmt, 3, v.type);
                sqlite3_bind_blob(value.stmt, 4, v.data.data(), int(v.data.size()), SQLITE_STATIC);
                value.run();
            }
        }
        exec("COMMIT");
    }

private:
    struct Statement {
        Statement(sqlite3* db, const std::string& text) : db(db)
        {
            if (sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
        }
        ~Statement() { sqlite3_finalize(stmt); }
        void run()
        {
            if (sqlite3_step(stmt) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(stmt);
        }
        sqlite3* db;
        sqlite3_stmt* stmt = nullptr;
    };

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    [[noreturn]] void fail(const char* what) const
    {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(m_db));
    }

    std::vector<PlainKey> m_keys;
    sqlite3* m_db = nullptr;
    sqlite3_int64 m_place = 0;
};
