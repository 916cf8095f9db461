// The query object: runs its statement, takes over the result and moves over its rows
// (see QueryUnit.h).
#include "QueryUnit.h"

#include "ReadAheadUnit.h"
#include "ResultSetUnit.h"

#include <algorithm>

#include <cstring>
#include <utility>
#include <sqlucode.h>

namespace {

// Views the QString's UTF-16 buffer as SQLWCHAR text; the pointer holds only while that QString
// lives unchanged, so each caller passes a string that outlives the ODBC call.
const SQLWCHAR* W(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }

} // namespace

// FinishAsync is handed to FAsync as the call made when an asynchronous run ends, so an adopted
// result or a failure reaches the query through it.
TQuery::TQuery(TOdbcConnection* connection, TCursorKind kind)
    : FConnection(connection), FCursorKind(kind), FAsync([this] { FinishAsync(); })
{
}

TQuery::~TQuery()
{
    // Close stops a running statement and drops the result; anything it throws is swallowed
    // because a destructor must not let it escape.
    try {
        Close();
    } catch (...) {
    }
}

void TQuery::SetConnection(TOdbcConnection* connection)
{
    CheckInactive("SetConnection");
    FConnection = connection;
}

void TQuery::SetSQL(const QString& sql)
{
    // Unlike the other setters, a new statement text closes an open or running query instead of
    // refusing.
    if (FActive || FAsync.Executing())
        Close();
    FSql = sql;
}

void TQuery::SetCursorKind(TCursorKind kind)
{
    CheckInactive("SetCursorKind");
    FCursorKind = kind;
}

// Values below 1 become 1, e.g. SetRowArraySize(0) gives 1-row blocks; only the initial 0 selects
// the default size in ExecuteStatement.
void TQuery::SetRowArraySize(int rows) { FRowArraySize = std::max(1, rows); }

void TQuery::CheckConnection() const
{
    if (!FConnection)
        throw Exception(QStringLiteral("The query has no connection"));
    if (!FConnection->Connected())
        throw Exception(QStringLiteral("The query's connection is not open"));
}

void TQuery::CheckInactive(const char* what) const
{
    if (FActive || FAsync.Executing())
        throw Exception(QStringLiteral("%1 is not allowed on an open query").arg(QLatin1String(what)));
}

void TQuery::BindParams(SQLHSTMT stmt, std::vector<QByteArray>& keep, std::vector<SQLLEN>& ind)
{
    // Both vectors are sized before any bind and never grow afterwards, because SQLBindParameter
    // keeps pointers into them that must stay valid until the statement executes.
    keep.resize(Params.size());
    ind.resize(Params.size());
    for (size_t i = 0; i < Params.size(); ++i) {
        const QVariant& v = Params[i];
        const SQLUSMALLINT n = SQLUSMALLINT(i + 1);
        SQLRETURN rc;
        // A NULL or invalid variant binds no buffer at all; only the indicator carries
        // SQL_NULL_DATA.
        if (!v.isValid() || v.isNull()) {
            ind[i] = SQL_NULL_DATA;
            rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0, &ind[i]);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            // Every integer kind and bool travels as a 64-bit integer, e.g. true is sent as 1.
            case QMetaType::Bool: {
                qint64 x = v.toLongLong();
                keep[i] = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
                ind[i] = 0;
                rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                      keep[i].data(), 0, &ind[i]);
                break;
            }
            case QMetaType::Double: {
                double x = v.toDouble();
                keep[i] = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
                ind[i] = 0;
                rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                      keep[i].data(), 0, &ind[i]);
                break;
            }
            default: {
                const QString s = v.toString();
                // The buffer holds the UTF-16 units plus the terminator: "abc" gives 8 bytes, with
                // an indicator of 6 bytes of data; an empty string still declares a column size of
                // 1.
                keep[i] = QByteArray(reinterpret_cast<const char*>(s.utf16()), qsizetype(s.size() * 2 + 2));
                ind[i] = SQLLEN(s.size() * 2);
                rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                      SQLULEN(std::max<qsizetype>(s.size(), 1)), 0, keep[i].data(),
                                      SQLLEN(keep[i].size()), &ind[i]);
            }
            }
        }
        OdbcCheck(rc, SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    }
}

void TQuery::Execute(TRunResult& run)
{
    {
        // The cancel flag is tested and the handle made under the run's mutex, so Interrupt either
        // sees the flag before any handle exists or finds a handle it can cancel.
        std::lock_guard lock(run.Mutex);
        if (run.CancelRequested)
            throw EDatabaseError(QStringLiteral("Operation cancelled"), QStringLiteral("HY008"), 0);
        run.Stmt = TOdbcHandle(SQL_HANDLE_STMT, FConnection->Handle());
    }
    // Before the transaction's first statement, which runs on the same handle. A driver
    // that knows no statement limit may refuse it: the statement runs without.
    if (const int seconds = FConnection->QueryTimeout(); seconds > 0)
        SQLSetStmtAttr(run.Stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
    try {
        // The transaction share begins only after the timeout attribute is set; if anything below
        // throws, the catch ends that share.
        run.Use.Begin(*FConnection, run.Stmt.get());
        ExecuteStatement(run);
    } catch (...) {
        run.Use.End(); // the failed transaction is rolled back here, on the thread that ran it
        throw;
    }
}

void TQuery::ExecuteStatement(TRunResult& run)
{
    SQLHSTMT stmt = run.Stmt.get();
    // The prelude runs first on the same handle, and its failure propagates as the run's failure.
    if (!FPreludeSql.isEmpty()) {
        RunPrelude(run);
        // A cancel that came while the prelude's result was on its way found no statement
        // left to stop (the server ignores it between statements): the query is not begun.
        std::lock_guard lock(run.Mutex);
        if (run.CancelRequested)
            throw EDatabaseError(QStringLiteral("Operation cancelled"), QStringLiteral("HY008"), 0);
    }
    // These buffers are declared here so they outlive SQLExecDirectW, which reads the bound
    // parameters.
    std::vector<QByteArray> keep;
    std::vector<SQLLEN> ind;
    BindParams(stmt, keep, ind);
    QString made;
    // The statement is remade only after a prelude ran: a value "42" gives 42, while an invalid
    // value or non-number text gives -1; if the maker returns an empty string, FSql runs.
    if (FStatementOfPrelude && run.PreludeDone) {
        bool number = false;
        const qint64 value = run.PreludeValue.toLongLong(&number);
        made = FStatementOfPrelude(number ? value : -1);
    }
    const QString& sql = made.isEmpty() ? FSql : made;
    SQLRETURN rc = SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(W(sql)), SQL_NTS);
    // SQL_NO_DATA from execution (a statement that touched no rows) is not an error; the
    // description still follows.
    if (rc != SQL_NO_DATA)
        OdbcCheck(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    // DescribeColumns sets HasResult, the column layout and RowSize, and may switch the run to
    // fmGetData.
    DescribeColumns(run, *FConnection, sql, FComputedTypes);
    if (!run.HasResult)
        return;
    // Values that may have to be read again (texts longer than their slot, NULLs hiding a
    // stored text) need a driver that re-reads inside a row array, else one row per fetch.
    const bool mayReread = std::any_of(run.Columns.begin(), run.Columns.end(),
                                       [](const TColumn& c) { return c.Text || c.NullChecked || c.TemporalChecked; });
    // fmGetData is left as it is; an array or bound mode drops to one row per fetch when the
    // connection's GetDataSupport check fails.
    if (run.Mode != fmGetData && mayReread && !FConnection->GetDataSupport(SQL_GD_BLOCK | SQL_GD_BOUND))
        run.Mode = fmSingle;
    // By default a stream of row arrays reads what the driver brings from the server at a time.
    const bool driversBlock = FCursorKind == ckForwardOnly && run.Mode == fmArray;
    // Example: with no size set, a forward-only array stream gets 1000 rows when FetchRows is 1000
    // but 256 when it is 100; a static cursor gets 256, and SetRowArraySize(50) gives 50 in every
    // case.
    run.BlockRows = SQLULEN(FRowArraySize > 0 ? FRowArraySize
                            : driversBlock    ? std::max(kDefaultRowArraySize, FConnection->FetchRows())
                                              : kDefaultRowArraySize);
    if (run.Mode != fmGetData) {
        // Row-wise binding: each row is RowSize bytes, and FetchBlock reads run.Fetched for the
        // row count of an array fetch.
        OdbcCheck(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(run.RowSize), 0),
                  SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
        const SQLULEN rowset = run.Mode == fmArray ? run.BlockRows : 1;
        OdbcCheck(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset), 0),
                  SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
        OdbcCheck(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &run.Fetched, 0), SQL_HANDLE_STMT, stmt,
                  "SQLSetStmtAttr");
    }
    // The first block is read here in either cursor kind, so that an open stands on a row.
    run.Blocks.push_back(std::make_unique<TBlock>(run.RowSize, run.BlockRows));
    if (!FetchBlock(run, *run.Blocks.back(), run.Overflow)) {
        run.StreamDone = true;
    } else if (run.FetchAll) {
        FetchRemaining(run);
    }
    // Otherwise the cursor stays open on the handle, and Next reads the following blocks from it.
    if (run.FetchAll || run.StreamDone) {
        SQLFreeStmt(stmt, SQL_CLOSE); // the connection is free for other statements at once
        run.Use.End();
    }
}


void TQuery::RunPrelude(TRunResult& run)
{
    SQLHSTMT stmt = run.Stmt.get();
    // The mode is on for the prelude only and switches off when this scope ends, even on a throw.
    TModeScope mode(FPreludeMode);
    SQLRETURN rc = SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(W(FPreludeSql)), SQL_NTS);
    OdbcCheck(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    // Only the first column of the first row is read, as text; no row leaves PreludeValue
    // untouched.
    rc = SQLFetch(stmt);
    if (rc != SQL_NO_DATA) {
        OdbcCheck(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        SQLWCHAR text[64] = {};
        SQLLEN len = 0;
        OdbcCheck(SQLGetData(stmt, 1, SQL_C_WCHAR, text, sizeof text, &len), SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (len != SQL_NULL_DATA)
            run.PreludeValue = QString::fromUtf16(reinterpret_cast<const char16_t*>(text));
    }
    // The cursor is closed so the same handle can execute the query's own statement; PreludeDone
    // is set only after the prelude succeeded.
    SQLFreeStmt(stmt, SQL_CLOSE);
    run.PreludeDone = true;
}

void TQuery::SetPreludeSQL(const QString& sql, std::function<void(bool)> mode)
{
    CheckInactive("SetPreludeSQL");
    FPreludeSql = sql;
    FPreludeMode = std::move(mode);
}

void TQuery::SetStatementOfPrelude(std::function<QString(qint64 value)> make)
{
    CheckInactive("SetStatementOfPrelude");
    FStatementOfPrelude = std::move(make);
}

void TQuery::SetRunMode(std::function<void(bool)> mode)
{
    CheckInactive("SetRunMode");
    FRunMode = std::move(mode);
}

void TQuery::Adopt(std::unique_ptr<TRunResult> run)
{
    // A static result, or a stream that already ended, needs no statement any more: the handle is
    // freed and the transaction share ended before the result is taken over.
    if (FCursorKind == ckStatic || run->StreamDone) {
        FreeStatement(*run);
        run->Use.End();
    }
    FResult = std::move(run);
    FRowsBefore = 0;
    FFields.clear();
    for (size_t i = 0; i < FResult->Columns.size(); ++i) {
        auto f = std::make_unique<TField>();
        const TColumn& col = FResult->Columns[i];
        f->FQuery = this;
        f->FIndex = int(i);
        f->FFieldName = col.Name;
        f->FDataType = col.Type;
        f->FSqlType = col.SqlType;
        f->FEngineTypeName = col.EngineTypeName;
        // A driver-reported column size is capped at 2^30 so that it fits the int field size.
        f->FSize = int(std::min<SQLULEN>(col.ColSize, 1u << 30));
        f->FScale = col.Digits;
        f->Alignment = IsNumericFieldType(col.Type) ? taRightJustify : taLeftJustify;
        f->DisplayWidth = DefaultDisplayWidth(col.Type, f->FSize, f->FScale, int(col.Name.size()));
        FFields.push_back(std::move(f));
    }
    FActive = true;
    FBlockIdx = 0;
    FRowInBlock = 0;
    FRecNo = 0;
    FBof = true;
    // An empty result is at Eof as soon as it opens.
    FEof = IsEmpty();
    Scrolled();
}

void TQuery::Open()
{
    // Opening an already open query neither reruns nor refreshes it.
    if (FActive)
        return;
    CheckConnection();
    TDbBusyScope busy;
    auto run = std::make_unique<TRunResult>();
    // A static cursor reads every block inside Execute; a forward-only one reads only the first.
    run->FetchAll = FCursorKind == ckStatic;
    FPreludeValue = QVariant();
    FPreludeDone = false;
    // The destructor copies the prelude state to the query whether Execute returns or throws.
    struct TKeepPrelude { // also when the query's own statement fails
        TQuery& Query;
        TRunResult& Run;
        ~TKeepPrelude()
        {
            Query.FPreludeValue = Run.PreludeValue;
            Query.FPreludeDone = Run.PreludeDone;
        }
    } keep{*this, *run};
    // The run is published for Interrupt while Execute blocks; since this scope is declared after
    // `run`, it is destroyed first and clears FSyncRun before a failed run is freed.
    struct TSyncRunScope { // Interrupt reaches the run from here until the result is dropped
        TQuery& Query;
        bool Kept = false;
        TSyncRunScope(TQuery& query, TRunResult* run) : Query(query)
        {
            std::lock_guard lock(Query.FSyncRunMutex);
            Query.FSyncRun = run;
        }
        ~TSyncRunScope()
        {
            if (Kept)
                return;
            std::lock_guard lock(Query.FSyncRunMutex);
            Query.FSyncRun = nullptr;
        }
    } reachable{*this, run.get()};
    Execute(*run);
    // A statement without columns is an error here; ExecSQL is the call for such statements.
    if (!run->HasResult)
        throw Exception(QStringLiteral("The statement returned no result set"));
    Adopt(std::move(run));
    // Kept is set only after Adopt, so FSyncRun stays pointed at the run now owned by FResult
    // until DropResult clears it.
    reachable.Kept = true; // the same run, now the query's result
}

void TQuery::ExecSQL()
{
    CheckInactive("ExecSQL");
    CheckConnection();
    TDbBusyScope busy;
    // The run lives on the stack, so any result the statement produced is freed when ExecSQL
    // returns.
    TRunResult run;
    Execute(run);
}

void TQuery::OpenAsync()
{
    if (FActive || FAsync.Executing())
        Close();
    CheckConnection();
    FPreludeValue = QVariant();
    FPreludeDone = false;
    auto run = std::make_unique<TRunResult>();
    run->FetchAll = FCursorKind == ckStatic;
    // The lambda runs on the worker thread with the run mode on for prelude and statement;
    // FinishAsync later reads Failed, Error and ErrorState from the run.
    FAsync.Start(std::move(run), [this](TRunResult& running) {
        TModeScope mode(FRunMode);
        Execute(running);
        if (!running.HasResult)
            throw Exception(QStringLiteral("The statement returned no result set"));
    });
}

void TQuery::FinishAsync()
{
    // No finished run means there is nothing to adopt or report.
    std::unique_ptr<TRunResult> run = FAsync.TakeFinished();
    if (!run)
        return;
    FPreludeValue = run->PreludeValue;
    FPreludeDone = run->PreludeDone;
    FLastErrorState = run->Failed ? run->ErrorState : QString();
    if (run->Failed) {
        EDatabaseError error(run->Error, run->ErrorState, run->ErrorNative);
        run.reset(); // its statement goes before a handler may close the connection
        // With a handler set, the error is passed to it as a message and not thrown.
        if (OnOpenError) {
            OnOpenError(error.Message());
            return;
        }
        throw error;
    }
    Adopt(std::move(run));
    if (AfterOpen)
        AfterOpen();
}

void TQuery::Cancel() { FAsync.Cancel(); }

bool TQuery::TryClose(std::chrono::milliseconds patience)
{
    // The result is dropped even when the worker did not stop in time.
    const bool stopped = FAsync.StopWithin(patience);
    DropResult();
    return stopped;
}

void TQuery::Close()
{
    FAsync.Stop();
    DropResult();
}

void TQuery::Interrupt()
{
    // Holding FSyncRunMutex keeps DropResult from freeing the run until the cancel has been sent.
    std::lock_guard keep(FSyncRunMutex); // the run stays while its statement is cancelled
    if (!FSyncRun)
        return;
    // A run that has not made its statement yet finds the flag and runs none; the handle is
    // freed only under the run's mutex (FreeStatement), held here while it is cancelled.
    std::lock_guard lock(FSyncRun->Mutex);
    // A run still before its statement sees this flag in Execute; one that is fetching sees it in
    // FetchBlock or FetchRemaining.
    FSyncRun->CancelRequested = true;
    if (SQLHSTMT stmt = FSyncRun->Stmt.get())
        SQLCancel(stmt);
}

void TQuery::DropResult()
{
    {
        // FSyncRun is cleared under its mutex before FResult.reset frees the run, so a concurrent
        // Interrupt never reaches a freed run.
        std::lock_guard lock(FSyncRunMutex);
        FSyncRun = nullptr;
    }
    const bool wasActive = FActive;
    FFields.clear();
    FResult.reset();
    FActive = false;
    FEof = FBof = true;
    FRecNo = 0;
    // Observers are told only when an open query actually closed.
    if (wasActive)
        NotifyObservers();
}

bool TQuery::LoadNextForwardBlock()
{
    // The front block's row count is taken before NextStreamBlock swaps that block out, because
    // FRowsBefore counts rows of blocks already left.
    const qint64 rowsLeft = qint64(FResult->Blocks.front()->Rows);
    if (!NextStreamBlock(*FResult))
        return false;
    FRowsBefore += rowsLeft;
    return true;
}

void TQuery::First()
{
    if (!FActive)
        throw Exception(QStringLiteral("The query is not open"));
    // Forward-only First is allowed only while still on the first row, e.g. after one Next within
    // the first block it throws.
    if (FCursorKind == ckForwardOnly && (FRowsBefore > 0 || FRowInBlock > 0 || (FEof && !IsEmpty())))
        throw Exception(QStringLiteral("A forward-only query cannot go back to its first row"));
    FBlockIdx = 0;
    FRowInBlock = 0;
    FRecNo = 0;
    FBof = true;
    FEof = IsEmpty();
    Scrolled();
}

void TQuery::Next()
{
    if (!FActive)
        throw Exception(QStringLiteral("The query is not open"));
    if (FEof)
        return;
    const auto& blocks = FResult->Blocks;
    if (FRowInBlock + 1 < blocks[FBlockIdx]->Rows) {
        ++FRowInBlock;
    } else if (FCursorKind == ckStatic) {
        // The zero-row test keeps the cursor from stepping onto an empty trailing block.
        if (FBlockIdx + 1 < blocks.size() && blocks[FBlockIdx + 1]->Rows > 0) {
            ++FBlockIdx;
            FRowInBlock = 0;
        } else {
            FEof = true; // stays on the last row
            return;
        }
    } else {
        // If no further block comes, the current block stays in place, so the cursor remains on
        // its last row; a fetch error propagates with the block unchanged.
        const SQLULEN keepRow = FRowInBlock;
        if (!LoadNextForwardBlock()) {
            FRowInBlock = keepRow;
            FEof = true;
            return;
        }
        // A stream always reads from block 0, the one block it keeps.
        FRowInBlock = 0;
    }
    ++FRecNo;
    FBof = false;
    Scrolled();
}

void TQuery::MoveTo(qint64 recNo)
{
    if (!FActive)
        throw Exception(QStringLiteral("The query is not open"));
    if (FCursorKind != ckStatic)
        throw Exception(QStringLiteral("Only a static query can move to any row"));
    if (IsEmpty())
        return;
    // Example: blocks of 256, 256 and 10 rows with recNo 600 clamp to 521; the walk passes 256 and
    // 512 and stops at block 2, row 9.
    recNo = std::clamp<qint64>(recNo, 0, RecordCount() - 1);
    // Blocks are full but for the last one; the walk is short (a page holds a few dozen).
    qint64 before = 0;
    size_t b = 0;
    const auto& blocks = FResult->Blocks;
    while (before + qint64(blocks[b]->Rows) <= recNo) {
        before += qint64(blocks[b]->Rows);
        ++b;
    }
    FBlockIdx = b;
    FRowInBlock = SQLULEN(recNo - before);
    FRecNo = recNo;
    FBof = recNo == 0;
    // No Scrolled call here, so neither AfterScroll nor the observers are notified.
    FEof = false;
}

bool TQuery::IsEmpty() const
{
    return !FResult || FResult->Blocks.empty() || FResult->Blocks.front()->Rows == 0;
}

qint64 TQuery::RecordCount() const
{
    if (!FActive)
        return 0;
    if (FCursorKind == ckForwardOnly)
        return FRecNo + (IsEmpty() ? 0 : 1);
    qint64 n = 0;
    for (const auto& b : FResult->Blocks)
        n += qint64(b->Rows);
    return n;
}

TField* TQuery::FindField(const QString& name)
{
    for (auto& f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// Returns the current row's value slot; the indicator is copied with memcpy from its offset in the
// byte buffer rather than read through a cast pointer.
const std::byte* TQuery::Cell(int col, SQLLEN& indicator) const
{
    if (!FActive || IsEmpty()) {
        indicator = SQL_NULL_DATA;
        return nullptr;
    }
    const TColumn& c = FResult->Columns[size_t(col)];
    const std::byte* row = FResult->Blocks[FBlockIdx]->Row(FRowInBlock);
    std::memcpy(&indicator, row + c.IndOffset, sizeof indicator);
    return row + c.Offset;
}

const QString* TQuery::Overflow(int col) const
{
    // Most rows have no overflow, so an empty map skips the lookup.
    if (FResult->Overflow.empty())
        return nullptr;
    // The key matches FetchBlock's {block index, row, column}; a stream always uses block index 0.
    auto it = FResult->Overflow.find({FBlockIdx, FRowInBlock, col});
    return it == FResult->Overflow.end() ? nullptr : &it->second;
}

int TQuery::AddDataObserver(std::function<void()> observer)
{
    // Ids start at 1 and rise by one per call, so a removal never hits another observer.
    const int id = FNextObserverId++;
    FObservers.emplace_back(id, std::move(observer));
    return id;
}

void TQuery::RemoveDataObserver(int id)
{
    std::erase_if(FObservers, [id](const auto& p) { return p.first == id; });
}

void TQuery::DisableControls() { ++FDisableCount; }

void TQuery::EnableControls()
{
    // An unmatched EnableControls is ignored rather than driving the count below zero.
    if (FDisableCount == 0)
        return;
    // Changes made while disabled are reported once, only when the outermost Enable is reached.
    if (--FDisableCount == 0 && FChangedWhileDisabled) {
        FChangedWhileDisabled = false;
        NotifyObservers();
    }
}

void TQuery::Scrolled()
{
    // AfterScroll runs before the observers are notified.
    if (AfterScroll)
        AfterScroll();
    NotifyObservers();
}

void TQuery::NotifyObservers()
{
    // However many changes arrive while disabled, only a single flag is kept for them.
    if (FDisableCount > 0) {
        FChangedWhileDisabled = true;
        return;
    }
    // Iterating a copy lets an observer remove itself or others during the call.
    auto observers = FObservers; // an observer may remove itself
    for (auto& [id, fn] : observers)
        if (fn)
            fn();
}
