#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace orvane::testing {

// A fresh database of its own on the PostgreSQL cluster that scripts/test
// starts (ORVANE_TEST_POSTGRESQL, a postgresql:// address of its "postgres"
// database), dropped when it goes. Without the variable there is none.
class PostgresTestDatabase {
public:
    static std::optional<std::string> clusterURL() {
        const char* url = std::getenv("ORVANE_TEST_POSTGRESQL");
        if (!url || !*url)
            return std::nullopt;
        return std::string(url);
    }

    // The address of a new database on the cluster at clusterURL.
    explicit PostgresTestDatabase(const std::string& clusterAddress) : cluster_(clusterAddress) {
        std::random_device random;
        name_ = "orvane_test_" + std::to_string(random()) + std::to_string(random());
        command("CREATE DATABASE " + name_);
        // postgresql://user@host:port/postgres?options -> .../<name>?options
        auto query = cluster_.find('?');
        std::string base = cluster_.substr(0, query);
        url_ = base.substr(0, base.rfind('/') + 1) + name_ +
               (query == std::string::npos ? "" : cluster_.substr(query));
    }
    ~PostgresTestDatabase() {
        try {
            command("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    PostgresTestDatabase(const PostgresTestDatabase&) = delete;
    PostgresTestDatabase& operator=(const PostgresTestDatabase&) = delete;

    const std::string& url() const { return url_; }
    // Runs the statement in this database, as the cluster's own user.
    void execute(const std::string& sql) { command(sql, url_); }
    // Runs the statement on the cluster, outside this database.
    void executeOnCluster(const std::string& sql) { command(sql, cluster_); }

private:
    void command(const std::string& sql) { command(sql, cluster_); }
    static void command(const std::string& sql, const std::string& address) {
        PGconn* connection = PQconnectdb(address.c_str());
        if (PQstatus(connection) != CONNECTION_OK) {
            std::string message = PQerrorMessage(connection);
            PQfinish(connection);
            throw std::runtime_error("cannot reach the test cluster: " + message);
        }
        PGresult* result = PQexec(connection, sql.c_str());
        bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        std::string message = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(connection);
        if (!ok)
            throw std::runtime_error(sql + ": " + message);
    }

    std::string cluster_;
    std::string name_;
    std::string url_;
};

} // namespace orvane::testing
