#pragma once

#include "platform/core/export.h"

#include "appserver/db/answerlimits.h"
#include "appserver/db/readonlyreader.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

struct sqlite3;

namespace appserver {

// Reads through its own connection to the SQLite file, opened read-only, with
// an authorizer on the raw handle that allows reading and nothing else: no
// writes, ATTACH, PRAGMA, transactions or schema changes, and for client
// statements no table outside the business tables. The text must hold exactly
// one statement, a SELECT (or WITH ... SELECT). A client statement that runs
// longer than `statementTimeout` is interrupted. The company tables are
// read through temporary views that keep to the scope's companies.
class VANDRA_EXPORT SqliteReader final : public ReadOnlyReader
{
public:
    // `path` is an SQLite "file:" URI when `uri` is set.
    SqliteReader(const QString &path, const QString &connectionName,
                 std::chrono::milliseconds statementTimeout, const AnswerLimits &limits,
                 bool uri = false);
    ~SqliteReader() override;

    platform::remote::DataPacket
    select(const QString &sql, const platform::remote::ParamList &params, Trust trust) override;
    platform::remote::DataPacket selectColumns(const QString &sql,
                                               const platform::remote::ParamList &params,
                                               Trust trust) override;
    void setScope(const QList<int> &companies) override;
    void beginSnapshot() override;
    void endSnapshot() noexcept override;

    // How many statements every reader of this process prepared: a text run
    // again is prepared and checked once (for tests that count work).
    static quint64 statementsPrepared();

    struct Guard;

private:
    struct Kept;
    struct KeptStatements;

    QString m_connectionName;
    sqlite3 *m_handle = nullptr;
    std::unique_ptr<Guard> m_guard;
    std::chrono::milliseconds m_statementTimeout;
    AnswerLimits m_limits;
    QList<int> m_scope;
    bool m_scoped = false;
    std::unique_ptr<KeptStatements> m_kept;

    // The server's own statements, past the authorizer's checks.
    void execute(const QList<QByteArray> &statements);
    // Prepares `sql` and makes every check of a statement; throws the refusal.
    std::unique_ptr<Kept> prepare(const QString &sql);
    // Runs it with `params` and resets it. When `mayRetry`, answers nothing
    // if SQLite had to prepare it again (or failed to, `wasKept` from an
    // earlier call).
    std::optional<platform::remote::DataPacket> run(Kept &kept,
                                                    const platform::remote::ParamList &params,
                                                    bool wasKept, bool mayRetry,
                                                    platform::remote::RowForm form);
    platform::remote::DataPacket selectAs(const QString &sql,
                                          const platform::remote::ParamList &params, Trust trust,
                                          platform::remote::RowForm form);
};

// While one lives, the client statements this thread runs through an
// SqliteReader end as soon as `cancelled` is true (a caller that gave up
// waiting), as a statement over its time limit does.
class VANDRA_EXPORT StatementCancel final
{
public:
    explicit StatementCancel(const std::atomic<bool> &cancelled);
    ~StatementCancel();
    StatementCancel(const StatementCancel &) = delete;
    StatementCancel &operator=(const StatementCancel &) = delete;

private:
    const std::atomic<bool> *m_previous;
};

} // namespace appserver
