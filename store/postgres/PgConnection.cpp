#include "store/postgres/PgConnection.h"

#include "platform/Error.h"
#include "store/postgres/LibPq.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace katalox::store {

namespace {

// libpq's message on one line: its lines joined, the indent of the later ones dropped.
std::string trimmed(const char* text) {
    std::string result;
    bool lineBreak = false;
    for (const char* at = text ? text : ""; *at; ++at) {
        if (*at == '\n') {
            lineBreak = true;
        } else if (!(lineBreak && (*at == ' ' || *at == '\t'))) {
            if (lineBreak && !result.empty())
                result += ' ';
            result += *at;
            lineBreak = false;
        }
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

[[noreturn]] void throwStatementError(pg_conn* connection, pg_result* result) {
    const LibPq& pq = libpq();
    if (!result)
        throw EngineError(trimmed(pq.errorMessage(connection)));
    std::string message = trimmed(pq.resultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    if (message.empty())
        message = trimmed(pq.errorMessage(connection));
    const std::string state = trimmed(pq.resultErrorField(result, PG_DIAG_SQLSTATE));
    // 55P03 lock_not_available, 40P01 deadlock_detected, 40001 serialization_failure: another
    // session was in the way, and trying again may succeed.
    if (state == "55P03" || state == "40P01" || state == "40001")
        throw EngineBusyError(message);
    if (state == "53100") // disk_full
        throw EngineFullError(message);
    if (state == "25006") // read_only_sql_transaction
        throw EngineReadOnlyError(message);
    throw EngineError(message);
}

} // namespace

void PgRelease::operator()(pg_conn* connection) const {
    libpq().finish(connection);
}

void PgRelease::operator()(pg_result* result) const {
    libpq().clear(result);
}

int PgResult::rows() const {
    return libpq().ntuples(result_.get());
}

int PgResult::columns() const {
    return libpq().nfields(result_.get());
}

bool PgResult::isNull(int row, int column) const {
    return libpq().getisnull(result_.get(), row, column) != 0;
}

std::string PgResult::text(int row, int column) const {
    const LibPq& pq = libpq();
    const char* value = pq.getvalue(result_.get(), row, column);
    if (!value) // no such row or column
        return {};
    return std::string(value, static_cast<std::size_t>(pq.getlength(result_.get(), row, column)));
}

std::int64_t PgResult::integer(int row, int column) const {
    const std::string value = text(row, column);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (isNull(row, column) || error != std::errc() || end != value.data() + value.size())
        throw EngineError("'" + value + "' is not a valid integer value");
    return number;
}

std::string PgResult::columnName(int column) const {
    const char* name = libpq().fname(result_.get(), column);
    return name ? name : "";
}

PgResult::ColumnType PgResult::columnType(int column) const {
    // The type numbers of the server's built-in types (pg_type.oid).
    switch (libpq().ftype(result_.get(), column)) {
    case 20: // bigint
    case 21: // smallint
    case 23: // integer
        return ColumnType::Integer;
    case 700:  // real
    case 701:  // double precision
    case 1700: // numeric
        return ColumnType::Real;
    case 17: // bytea
        return ColumnType::Bytes;
    default:
        return ColumnType::Text;
    }
}

std::int64_t PgResult::changedRows() const {
    const std::string count = libpq().cmdTuples(result_.get());
    std::int64_t number = 0;
    std::from_chars(count.data(), count.data() + count.size(), number);
    return number;
}

PgConnection::PgConnection(const std::string& uri) {
    const LibPq& pq = libpq();
    // Later words win over the URI's own: the encoding is ours to choose, so that the bytes
    // sent are the bytes stored. The time-out comes first, so that a URI may set another.
    const char* const keywords[] = {"connect_timeout", "dbname", "client_encoding",
                                    "fallback_application_name", nullptr};
    const char* const values[] = {"10", uri.c_str(), "UTF8", "katalox", nullptr};
    connection_.reset(pq.connectdbParams(keywords, values, 1));
    if (!connection_)
        throw EngineError("Cannot connect to " + uriForDisplay(uri) + ": out of memory");
    if (pq.status(connection_.get()) != CONNECTION_OK)
        throw EngineError("Cannot connect to " + uriForDisplay(uri) + ": " +
                          trimmed(pq.errorMessage(connection_.get())));
    // The server's notices ("relation already exists, skipping") are not for the user; libpq
    // would print them on standard error.
    pq.setNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
}

PgResult PgConnection::execute(const std::string& sql, const std::vector<PgParameter>& parameters) {
    const LibPq& pq = libpq();
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const PgParameter& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    PgResult result(pq.execParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()),
                                  nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = pq.resultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throwStatementError(connection_.get(), result.get());
    return result;
}

void PgConnection::startCopy(const std::string& sql) {
    const LibPq& pq = libpq();
    PgResult result(
        pq.execParams(connection_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (pq.resultStatus(result.get()) != PGRES_COPY_IN)
        throwStatementError(connection_.get(), result.get());
}

void PgConnection::sendCopyData(std::string_view rows) {
    // -1: the server has ended the COPY with an error, or the connection is gone.
    if (libpq().putCopyData(connection_.get(), rows.data(), static_cast<int>(rows.size())) != 1) {
        finishCopy();
        throw EngineError(trimmed(libpq().errorMessage(connection_.get())));
    }
}

std::int64_t PgConnection::endCopy() {
    if (libpq().putCopyEnd(connection_.get(), nullptr) != 1) {
        finishCopy();
        throw EngineError(trimmed(libpq().errorMessage(connection_.get())));
    }
    return finishCopy();
}

std::int64_t PgConnection::finishCopy() {
    const LibPq& pq = libpq();
    std::optional<PgResult> failed;
    std::optional<std::int64_t> copied;
    while (pg_result* next = pq.getResult(connection_.get())) {
        PgResult result(next);
        const ExecStatusType status = pq.resultStatus(next);
        if (status == PGRES_COPY_IN) {
            // Still copying after a failed send: ended with an error, which undoes the rows.
            if (pq.putCopyEnd(connection_.get(), "the client stopped sending rows") != 1)
                break;
        } else if (status == PGRES_COMMAND_OK) {
            copied = result.changedRows();
        } else if (!failed) {
            failed = std::move(result);
        }
    }
    if (failed)
        throwStatementError(connection_.get(), failed->get());
    // Rows the server has taken are committed, even when the connection is lost right after.
    if (!copied)
        throw EngineError(trimmed(pq.errorMessage(connection_.get())));
    return *copied;
}

std::string PgConnection::serverSetting(const std::string& name) const {
    const char* value = libpq().parameterStatus(connection_.get(), name.c_str());
    return value ? value : "";
}

bool PgConnection::lost() const {
    return libpq().status(connection_.get()) == CONNECTION_BAD;
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
    connection_.execute("BEGIN");
}

PgTransaction::~PgTransaction() {
    if (!open_)
        return;
    try {
        connection_.execute("ROLLBACK");
    } catch (const EngineError&) {
        // The connection is gone; the server has undone the transaction with it.
    }
}

void PgTransaction::commit() {
    open_ = false;
    connection_.execute("COMMIT");
}

std::string uriForDisplay(const std::string& uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos) {
        // key=value words
        std::string shown;
        std::size_t from = 0;
        while (from < uri.size()) {
            const std::size_t end = std::min(uri.find(' ', from), uri.size());
            const std::string_view word(uri.data() + from, end - from);
            if (!word.empty() && !word.starts_with("password="))
                shown += (shown.empty() ? "" : " ") + std::string(word);
            from = end + 1;
        }
        return shown;
    }
    // postgresql://user:password@host/dbname?key=value&...
    const std::size_t query = std::min(uri.find('?', scheme), uri.size());
    std::string shown = uri.substr(0, query);
    const std::size_t authority = scheme + 3;
    const std::size_t authorityEnd = std::min(shown.find('/', authority), shown.size());
    const std::size_t at = shown.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authority) {
        const std::size_t colon = shown.find(':', authority);
        if (colon < at)
            shown.erase(colon, at - colon);
    }
    char separator = '?';
    for (std::size_t from = query + 1; query < uri.size() && from <= uri.size();) {
        const std::size_t end = std::min(uri.find('&', from), uri.size());
        const std::string_view item(uri.data() + from, end - from);
        if (!item.empty() && !item.starts_with("password=")) {
            shown += separator;
            shown += item;
            separator = '&';
        }
        from = end + 1;
    }
    return shown;
}

} // namespace katalox::store
