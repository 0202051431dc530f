/*
 * Uploads the store's customers that have not yet been sent (WEB送信日 Null) to the head office's
 * 顧客マスタ. Upload reads the head office's settings and cipher flag, then calls SendOne per waiting
 * row. SendOne builds an insert or an update from the column tables below, runs it at the head
 * office, stamps WEB送信日 in the store and may create the customer's first point balance. Every
 * statement goes through budget_, and its text is kept in trail_ so that Run's catch can log the
 * failing statement. The cipher key is switched per head-office row while mail addresses are
 * re-keyed, and switched back to AngoCode's key afterwards.
 */
#include "customers/customers_senders.h"

#include "customers/detail/customer_columns.h"
#include "customers/detail/sync_support.h"
#include "shell/ango.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/timeout_retry.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <QDate>
#include <QDateTime>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace customers {

namespace {

using shell::sql::Quote;
using sync::RecordColumn;

// How a store value becomes the text of an upload statement.
enum class Up : std::uint8_t {
  Stored,      // the stored text (Null: ''), quoted
  Cleaned,     // SqlStrCnv of the stored text
  Staff,       // StaffCodeCnv: store staff code to chain staff number, quoted
  EncStored,   // the stored text, enciphered when the head office enciphers
  EncCleaned,  // the text without NUL, CR and LF, enciphered likewise
  FirstVisit,  // 初来店日 when a date after 1900, else January 1 of this year
  Visit1,      // 来店履歴1 when not Null, else the first-visit date
  StoreCode,   // the store's code
  SalesStores, // insert: '' without a visit, else the store's code and ","
  CipherCode,  // AngoCode as two digits when enciphering, else NULL
  Cti,         // the number without "-", enciphered likewise
  Null,        // NULL
};

// What a Null store value gives before the form is applied.
enum class IfNull : std::uint8_t { Form, Empty, Null };

// The switch of an optional column.
enum class When : std::uint8_t { Always, MemberClass, Cti, Category, Wexum, Felica, Priority };

// One row of a column table. ifNull defaults to Form, so a Null store value is handed on to the
// form unless the row says otherwise.
struct Def {
  const char* name;
  Up form;
  IfNull ifNull = IfNull::Form;
  When when = When::Always;
  const char* source = nullptr;  // the store column, when not the column itself
};

// A Def after Build. source always holds a column name, the column's own when Def gave none, so
// Render can read col.source without a check.
struct Column {
  QString name;
  QString source;
  Up form;
  IfNull ifNull;
  When when;
};

// Maps each Def through RecordColumn for both the name and the source, keeping the table's order.
// That order is the order of the insert's column list and of the update's SET clause.
std::vector<Column> Build(std::initializer_list<Def> defs) {
  std::vector<Column> out;
  for (const Def& d : defs) {
    const QString name = RecordColumn(d.name);
    out.push_back({name, d.source ? RecordColumn(d.source) : name, d.form, d.ifNull, d.when});
  }
  return out;
}

// Short aliases so that each table row fits on one line.
constexpr IfNull E = IfNull::Empty;
constexpr IfNull N = IfNull::Null;

// The insert of a customer the head office lacks, in statement order (更新日
// = getdate() follows).
const std::vector<Column>& InsertColumns() {
  // Built once, on the first call, and shared by every later upload. Insert appends names and
  // values in the same pass over this table, so the two lists stay aligned even when a When switch
  // drops a column.
  static const std::vector<Column> cols = Build({
      {"顧客コード", Up::Stored},
      {"顧客名", Up::Cleaned, E},
      {"カナ名", Up::Cleaned, E},
      {"性別", Up::Stored},
      {"郵便番号", Up::EncStored, E},
      {"住所1", Up::EncCleaned, E},
      {"住所2", Up::EncCleaned, E},
      {"住所3", Up::EncCleaned, E},
      {"地区コード", Up::Stored},
      {"電話番号", Up::EncStored, E},
      {"誕生年", Up::EncStored, E},
      {"誕生月", Up::EncStored, E},
      {"誕生日", Up::EncStored, E},
      {"会員区分", Up::Stored},
      {"会員期限", Up::Stored, N},
      {"初来店日", Up::FirstVisit},
      {"DM停止", Up::Stored, E},
      {"来店動機", Up::Stored, E},
      {"職業", Up::Stored, E},
      {"その他１", Up::Cleaned, E},
      {"その他２", Up::Cleaned, E},
      {"その他３", Up::Cleaned, E},
      {"その他４", Up::Cleaned, E},
      {"その他５", Up::Cleaned, E},
      {"来店履歴1", Up::Visit1},
      {"最終店舗コード", Up::StoreCode},
      {"最終技術者コード", Up::Staff, N},
      {"最終技術コード", Up::Stored, N},
      {"最終商品コード", Up::Stored, N},
      {"最終商品購入日", Up::Stored, N},
      {"PCe_mailアドレス", Up::EncStored, E},
      {"PC送信区分", Up::Stored},
      {"携帯e_mailアドレス", Up::EncStored, E},
      {"携帯送信区分", Up::Stored},
      {"携帯番号", Up::EncStored, E},
      {"メモ1", Up::Cleaned, E},
      {"備考1", Up::Cleaned, E},
      {"備考2", Up::Cleaned, E},
      {"備考3", Up::Cleaned, E},
      {"紹介者コード", Up::Stored},
      {"FAX", Up::EncStored, E},
      {"担当技術者コード", Up::Staff, E},
      {"血液型", Up::Stored},
      {"勤務先名", Up::EncStored, E},
      {"勤務先部署", Up::EncStored, E},
      {"勤務先役職", Up::EncStored, E},
      {"勤務先郵便番号", Up::EncStored, E},
      {"勤務先住所1", Up::EncCleaned, E},
      {"勤務先住所2", Up::EncCleaned, E},
      {"勤務先住所3", Up::EncCleaned, E},
      {"勤務先電話番号", Up::EncStored, E},
      {"勤務先FAX", Up::EncStored, E},
      {"店舗コード", Up::StoreCode},
      {"売上店舗コード", Up::SalesStores},
      {"買上ポイント", Up::Stored},
      {"CORVEN会員コード", Up::Cleaned, N},
      {"DRAVULO会員コード", Up::Cleaned, N},
      {"CORVENポイント", Up::Cleaned, N},
      {"DRAVULOポイント", Up::Cleaned, N},
      {"DRAVULO登録日", Up::Cleaned, N},
      {"暗号コード", Up::CipherCode},
      {"メンバー区分", Up::Stored, N, When::MemberClass},
      {"メンバー切替日", Up::Stored, N, When::MemberClass},
      {"CTI電話番号", Up::Cti, N, When::Cti, "電話番号"},
      {"CTI携帯番号", Up::Cti, N, When::Cti, "携帯番号"},
      {"顧客区分", Up::Stored, N, When::Category},
      {"顧客区分登録日", Up::Stored, N, When::Category},
      {"WEXUM会員拒否FLG", Up::Stored, N, When::Wexum},
      {"FelicaIdm", Up::Stored, N, When::Felica},
      {"優先1", Up::Stored, N, When::Priority},
      {"優先2", Up::Stored, N, When::Priority},
      {"優先3", Up::Stored, N, When::Priority},
      {"変換日", Up::Null},
  });
  return cols;
}

// Update groups written from tables (U2, U4, U6 and the e-mail addresses
// follow their own rules).
const std::vector<Column>& PersonalGroup() {  // U1
  // Skipped for a store whose code starts with the prefix tested in Update. Unlike the insert, the
  // postal code, phone and birth parts here use EncCleaned, so NUL, CR and LF are stripped before
  // enciphering.
  static const std::vector<Column> cols = Build({
      {"顧客名", Up::Cleaned, E},
      {"カナ名", Up::Cleaned, E},
      {"性別", Up::Stored},
      {"郵便番号", Up::EncCleaned, E},
      {"住所1", Up::EncCleaned, E},
      {"住所2", Up::EncCleaned, E},
      {"住所3", Up::EncCleaned, E},
      {"地区コード", Up::Stored},
      {"電話番号", Up::EncCleaned, E},
      {"誕生年", Up::EncCleaned, E},
      {"誕生月", Up::EncCleaned, E},
      {"誕生日", Up::EncCleaned, E},
      {"会員区分", Up::Stored},
      {"会員期限", Up::Stored, N},
  });
  return cols;
}

const std::vector<Column>& ProfileGroup() {  // U3
  // Written only for stores without the prefix, after U2.
  static const std::vector<Column> cols = Build({
      {"DM停止", Up::Stored, E},
      {"来店動機", Up::Stored},
      {"職業", Up::Stored},
      {"その他１", Up::Cleaned, E},
      {"その他２", Up::Cleaned, E},
      {"その他３", Up::Cleaned, E},
      {"その他４", Up::Cleaned, E},
      {"その他５", Up::Cleaned, E},
  });
  return cols;
}

// U5 after the e-mail assignments; 備考1 is left out when Hensu90071 is "1".
const std::vector<Column>& ContactGroup() {
  // Runs after AssignMail. The skip of 備考1 is done by name in AssignAll, not by a When switch.
  static const std::vector<Column> cols = Build({
      {"携帯番号", Up::EncCleaned, E},
      {"メモ1", Up::Cleaned, E},
      {"備考1", Up::Cleaned, E},
      {"備考2", Up::Cleaned, E},
      {"備考3", Up::Cleaned, E},
      {"紹介者コード", Up::Stored, E},
      {"FAX", Up::EncCleaned, E},
      {"担当技術者コード", Up::Staff, E},
      {"血液型", Up::Stored},
      {"勤務先名", Up::EncCleaned, E},
      {"勤務先部署", Up::EncCleaned, E},
      {"勤務先役職", Up::EncCleaned, E},
      {"勤務先郵便番号", Up::EncCleaned, E},
      {"勤務先住所1", Up::EncCleaned, E},
      {"勤務先住所2", Up::EncCleaned, E},
      {"勤務先住所3", Up::EncCleaned, E},
      {"勤務先電話番号", Up::EncCleaned, E},
      {"勤務先FAX", Up::EncCleaned, E},
  });
  return cols;
}

// Skipped for prefix stores. Each column still needs its own When switch, for example both CTI
// columns need Hensu90014 to be "1".
const std::vector<Column>& OptionalGroup() {  // U7
  static const std::vector<Column> cols = Build({
      {"メンバー区分", Up::Stored, N, When::MemberClass},
      {"メンバー切替日", Up::Stored, N, When::MemberClass},
      {"CTI電話番号", Up::Cti, N, When::Cti, "電話番号"},
      {"CTI携帯番号", Up::Cti, N, When::Cti, "携帯番号"},
      {"顧客区分", Up::Stored, N, When::Category},
      {"顧客区分登録日", Up::Stored, N, When::Category},
      {"WEXUM会員拒否FLG", Up::Stored, N, When::Wexum},
  });
  return cols;
}

// Unlike U7, these columns are written for prefix stores too. They need the column to exist both
// in the store file and at the head office, as found by the probes.
const std::vector<Column>& ProbedGroup() {  // U8
  static const std::vector<Column> cols = Build({
      {"FelicaIdm", Up::Stored, N, When::Felica},
      {"優先1", Up::Stored, N, When::Priority},
      {"優先2", Up::Stored, N, When::Priority},
      {"優先3", Up::Stored, N, When::Priority},
  });
  return cols;
}

// Passed to trail_, so every error line of this upload starts with this tag.
const QString kTag = QStringLiteral("(MemMstSend):");
const QString kNullText = QStringLiteral("NULL");
const QString kEmptyLit = QStringLiteral("''");

class CustomerUpload {
 public:
  // trail_ joins the text it logs with spaces (JoinSpaced), as the restore's trail joins with
  // masking.
  explicit CustomerUpload(shell::Common& c) : c_(c), store_(c.StoreDb()), trail_(c, kTag, shell::JoinSpaced) {}

  // Any exception, at any step, ends the whole upload here with trail_.Fail()'s result. Customers
  // written before it stay written, because nothing here rolls back.
  int Run() {
    try {
      Upload();
    } catch (...) {
      return trail_.Fail();
    }
    return 0;
  }

 private:
  // Every statement of the upload passes through here, so one budget_ of time-out re-runs covers
  // the whole call.
  db::Recordset Execute(db::Connection& cn, const QString& sql) { return budget_.Run(cn, sql); }

  // Stores the query in trail_.read first, so a failing probe is the statement named in the log.
  // The store probes have no "top 1"; the head-office probes do.
  bool Probe(db::Connection& cn, const QString& sql) {
    trail_.read = sql;
    return cn.Probe(sql);
  }

  void Upload() {
    // Customers without a code, in the store file and at the head office
    // (there of every store).
    trail_.read = QStringLiteral("Delete FROM 顧客マスタ Where 顧客コード = ''");
    // The same delete runs first on cnLocal and then at the head office. At the head office it is
    // not limited to this store.
    Execute(c_.cnLocal, trail_.read);
    Execute(c_.cnHead, trail_.read);

    // These four flags feed On(When::Felica) and On(When::Priority). A column is written only when
    // both sides have it.
    storeFelica_ = Probe(store_, QStringLiteral("SELECT FelicaIdm FROM 顧客マスタ"));
    headFelica_ = Probe(c_.cnHead, QStringLiteral("SELECT top 1 FelicaIdm FROM 顧客マスタ"));
    storePriority_ = Probe(store_, QStringLiteral("SELECT 優先1 FROM 顧客マスタ"));
    headPriority_ = Probe(c_.cnHead, QStringLiteral("SELECT top 1 優先1 FROM 顧客マスタ"));

    trail_.write = QStringLiteral("SELECT WEXUMFLG, 暗号FLG FROM システム管理テーブル");
    {
      const db::Recordset system = Execute(c_.cnHead, trail_.write);
      cipher_ = sync::FlagText(system.Fields(QStringLiteral("暗号FLG"))) == QLatin1String("1");
      wexum_ = sync::FlagText(system.Fields(QStringLiteral("WEXUMFLG"))) == QLatin1String("1");
    }
    // Selects the current key before any customer is rendered. Enc and CipherCode depend on it,
    // and AssignMail switches back to it after each use of a row's own key.
    if (cipher_) SelectCurrentKey();

    trail_.read = QStringLiteral("SELECT * FROM 管理テーブル WHERE 店舗コード = ") + Quote(c_.StoreCode);
    {
      // With no settings row, or a Null ポイント開始日, pointStart_ stays invalid and CreateBalance
      // writes no balance at all.
      const db::Recordset settings = Execute(c_.cnHead, trail_.read);
      if (settings.RecordCount() >= 1) {
        const db::Value& start = settings.Fields(QStringLiteral("ポイント開始日"));
        if (!start.IsNull()) pointStart_ = shell::forms::DateTimeOf(start);
      }
    }

    trail_.read = QStringLiteral("SELECT * FROM 顧客マスタ WHERE WEB送信日 IS NULL");
    // For this one company tag, customers whose code starts with "99" are never picked up, so
    // their WEB送信日 stays Null.
    if (c_.CompanyTag == QLatin1String("QUILLOR")) trail_.read += QStringLiteral(" AND 顧客コード NOT LIKE '99%'");
    trail_.read += QStringLiteral(" ORDER BY 顧客コード ;");
    db::Recordset waiting = Execute(store_, trail_.read);
    // Taken once, before the loop; it is the denominator of every progress line.
    const long total = waiting.RecordCount();
    shell::TreatLogSet(c_, QStringLiteral("顧客マスタ送信(") + QString::number(total) + QStringLiteral("件)"));

    long count = 0;
    for (; !waiting.Eof(); waiting.MoveNext()) {
      c_.ui->DoEvents();
      SendOne(waiting);
      ++count;
      // Logs after every 100th customer. With 250 waiting, lines appear at 100/250 and 200/250
      // only.
      if (count % 100 == 0)
        shell::TreatLogSet(c_, QStringLiteral("顧客マスタ送信処理(") + QString::number(count) + QLatin1Char('/') +
                                   QString::number(total) + QStringLiteral("件)"));
    }
    waiting.Close();

    // Runs once after every customer is sent, on the head office's rows of all stores, for both
    // staff columns. It applies only to this one company tag.
    if (c_.CompanyTag == QLatin1String("BELIS")) {
      RewriteStaffNumbers(QStringLiteral("最終技術者コード"));
      RewriteStaffNumbers(QStringLiteral("担当技術者コード"));
    }
  }

  void SelectCurrentKey() { c_.ango->KeySet(shell::AngoKeyOf(c_, c_.AngoCode)); }

  // The steps run in a fixed order. If the head-office write throws, WEB送信日 is not stamped, so the
  // customer is picked up again on the next run. The stamp comes before the balance check, so a
  // failure there still leaves the customer marked as sent.
  void SendOne(const db::Recordset& store) {
    const QString code = shell::forms::GeneralText(store.Fields(kCustomerKey));
    trail_.write = QStringLiteral("SELECT * FROM 顧客マスタ WITH (nolock) WHERE 顧客コード=") + Quote(code);
    const db::Recordset head = Execute(c_.cnHead, trail_.write);

    // The personal trail is reset per customer. Only the code is kept readable; the values added
    // by Assign or Insert are recorded as column values.
    trail_.personal.Clear();
    trail_.personal.KeepReadable(code);
    trail_.write = head.RecordCount() < 1 ? Insert(store) : Update(store, head, code);
    // NUL characters can come from the stored or deciphered texts; they are removed from the whole
    // statement before it runs.
    trail_.write.remove(QChar(0));
    Execute(c_.cnHead, trail_.write);

    trail_.write = QStringLiteral("update 顧客マスタ SET");
    trail_.write += QStringLiteral(" WEB送信日=") + shell::sql::StoreDateTime(c_, c_.Now());
    trail_.write += QStringLiteral(" WHERE 顧客コード=") + Quote(code);
    Execute(store_, trail_.write);

    // The head office's ポイント累計 decides: a customer that already has a balance row there gets no
    // new one, whether it was inserted or updated.
    trail_.write = QStringLiteral(" SELECT DISTINCT 累計ポイント FROM ポイント累計 WHERE 顧客コード = ") + Quote(code) +
                   QStringLiteral(" ;");
    if (Execute(c_.cnHead, trail_.write).RecordCount() < 1) CreateBalance(store, code);
  }

  // --- values ---------------------------------------------------------------

  QString Enc(const QString& text) const { return cipher_ ? c_.ango->Encrypt(text) : text; }

  // Maps each switch to its source. Hensu values are compared as text with "1"; Wexum comes from
  // システム管理テーブル. Felica and Priority need both probes.
  bool On(When when) const {
    switch (when) {
      case When::MemberClass: return c_.Hensu90004 == QLatin1String("1");
      case When::Cti: return c_.Hensu90014 == QLatin1String("1");
      // Also on, without Hensu90014, when the head office's name matches either of the two names
      // checked.
      case When::Category:
        return c_.Hensu90014 == QLatin1String("1") || sync::HeadNameHas(c_, "ミロネ本社") ||
               sync::HeadNameHas(c_, "携帯確認本社");
      case When::Wexum: return wexum_;
      case When::Felica: return storeFelica_ && headFelica_;
      case When::Priority: return storePriority_ && headPriority_;
      default: return true;
    }
  }

  // A Null, a non-date or a year up to 1900 (1900 itself included) gives January 1 of Now's year,
  // quoted as text. Otherwise the stored date is formatted by DateTimeText.
  QString FirstVisit(const db::Recordset& store) const {
    const QDateTime first = sync::DateOrInvalid(store.Fields(QStringLiteral("初来店日")));
    if (first.isValid() && first.date().year() > 1900) return Quote(shell::sql::DateTimeText(first));
    return Quote(QString::number(c_.Now().date().year()) + QStringLiteral("/01/01"));
  }

  // Resolves a value in three stages. First come forms that do not read the store; then a Null
  // store value is caught by ifNull; only then is the form applied. For example, a Null 携帯番号 under
  // EncCleaned with E gives '' and nothing is enciphered. A Null 来店履歴1 under Visit1 with Form
  // reaches the second switch.
  QString Render(const Column& col, const db::Recordset& store) const {
    switch (col.form) {  // values that are not the store's
      case Up::StoreCode: return Quote(c_.StoreCode);
      case Up::SalesStores:
        return store.Fields(QStringLiteral("来店履歴1")).IsNull() ? kEmptyLit
                                                                  : Quote(c_.StoreCode + QLatin1Char(','));
      case Up::CipherCode: return CipherCode();
      case Up::Null: return kNullText;
      default: break;
    }
    const db::Value& v = store.Fields(col.source);
    if (v.IsNull()) {
      if (col.ifNull == IfNull::Empty) return kEmptyLit;
      if (col.ifNull == IfNull::Null) return kNullText;
    }
    const QString text = shell::forms::GeneralText(v);
    switch (col.form) {
      case Up::Stored: return Quote(text);
      // SqlStrCnv's output is quoted by QuoteConverted, not Quote, as it has already been
      // converted.
      case Up::Cleaned: return shell::sql::QuoteConverted(shell::SqlStrCnv(text));
      case Up::Staff: return Quote(shell::StaffCodeCnv(c_, text));
      case Up::EncStored: return Quote(Enc(text));
      case Up::EncCleaned: return Quote(Enc(sync::Cleaned(text)));
      case Up::FirstVisit: return FirstVisit(store);
      // v is Null here only when ifNull is Form, as in the insert table. The store's 初来店日 then
      // stands in for the missing visit.
      case Up::Visit1: return v.IsNull() ? FirstVisit(store) : Quote(text);
      // Dashes are stripped before enciphering: "12-34" is sent as the cipher of "1234", or as
      // '1234' when the head office does not encipher.
      case Up::Cti: {
        QString number = text;
        number.remove(QLatin1Char('-'));
        return Quote(Enc(number));
      }
      default: break;
    }
    return kNullText;
  }

  // Zero-padded to two digits: AngoCode 7 gives '07' and 12 gives '12'. Without enciphering, the
  // column is NULL.
  QString CipherCode() const {
    return cipher_ ? Quote(QStringLiteral("%1").arg(c_.AngoCode, 2, 10, QLatin1Char('0'))) : kNullText;
  }

  // Each column and each value ends with a comma. The final " 更新日 ) VALUES (...getdate() )" is
  // what closes both lists.
  QString Insert(const db::Recordset& store) const {
    QString names, values;
    for (const Column& col : InsertColumns()) {
      if (!On(col.when)) continue;
      const QString value = Render(col, store);
      trail_.personal.AddColumn(col.name, value);
      names += QLatin1Char(' ') + col.name + QLatin1Char(',');
      values += QLatin1Char(' ') + value + QLatin1Char(',');
    }
    return QStringLiteral("insert into 顧客マスタ (") + names + QStringLiteral(" 更新日 ) VALUES (") + values +
           QStringLiteral(" getdate() );");
  }

  // --- the update ---------------------------------------------------------------

  void Assign(QString& out, const QString& name, const QString& value) const {
    // Every assigned value is recorded in the personal trail as it is appended, so the logged
    // statement matches the one being built.
    trail_.personal.AddColumn(name, value);
    out += QLatin1Char(' ') + name + QLatin1Char('=') + value + QLatin1Char(',');
  }
  // With skipRemark1 set, 備考1 is left out of the SET clause, so the head office keeps its own
  // value.
  void AssignAll(QString& out, const std::vector<Column>& cols, const db::Recordset& store,
                 bool skipRemark1 = false) const {
    for (const Column& col : cols) {
      if (!On(col.when)) continue;
      if (skipRemark1 && col.name == QStringLiteral("備考1")) continue;
      Assign(out, col.name, Render(col, store));
    }
  }

  // head later than store, both dates; a Null or a non-date counts as false.
  static bool Later(const db::Value& head, const db::Value& store) {
    const QDateTime h = sync::DateOrInvalid(head);
    const QDateTime s = sync::DateOrInvalid(store);
    return h.isValid() && s.isValid() && h > s;
  }

  // Builds the SET clause in group order U1 to U8. A store whose code starts with "0000153" writes
  // only U2, U4, U6 and U8, so its personal, profile, contact, key and optional columns keep the
  // head office's values.
  QString Update(const db::Recordset& store, const db::Recordset& head, const QString& code) const {
    const bool prefix = c_.StoreCode.startsWith(QLatin1String("0000153"));
    const QString visit1 = QStringLiteral("来店履歴1");
    const QString firstVisit = QStringLiteral("初来店日");
    QString out = QStringLiteral("update 顧客マスタ With(UPDLOCK) SET");

    if (!prefix) AssignAll(out, PersonalGroup(), store);

    // The head office's first visit is later than the store's, so the store's earlier date and
    // this store's code replace them. FirstVisit can still turn a date of 1900 or before into
    // January 1 of this year.
    if (Later(head.Fields(firstVisit), store.Fields(firstVisit))) {  // U2
      Assign(out, firstVisit, FirstVisit(store));
      Assign(out, QStringLiteral("店舗コード"), Quote(c_.StoreCode));
    }

    if (!prefix) AssignAll(out, ProfileGroup(), store);

    // U4: the last visit, unless the head office knows a later one.
    const db::Value& headVisit = head.Fields(visit1);
    const db::Value& storeVisit = store.Fields(visit1);
    // True when the head office has no visit, or when both are dates and the head's is not later.
    // With the store's visit Null and the head's set, s is invalid, so the result is false and the
    // head's visit stays.
    const bool headNotLater = [&] {
      if (headVisit.IsNull()) return true;
      const QDateTime h = sync::DateOrInvalid(headVisit);
      const QDateTime s = sync::DateOrInvalid(storeVisit);
      return h.isValid() && s.isValid() && !(h > s);
    }();
    if (headNotLater) {
      // The store has a visit, so the store's last-visit columns are sent. Without one, only 来店履歴1
      // (set from the first visit) and 最終店舗コード are written.
      if (!storeVisit.IsNull()) {
        static const std::vector<Column> last = Build({
            {"来店履歴1", Up::Stored},
            {"最終店舗コード", Up::StoreCode},
            {"最終技術者コード", Up::Staff, N},
            {"最終技術コード", Up::Stored, N},
            {"最終商品コード", Up::Stored, N},
            {"最終商品購入日", Up::Stored, N},
        });
        AssignAll(out, last, store);
      } else {
        Assign(out, visit1, FirstVisit(store));
        Assign(out, QStringLiteral("最終店舗コード"), Quote(c_.StoreCode));
      }
    }

    if (!prefix) {  // U5
      AssignMail(out, store, head);
      AssignAll(out, ContactGroup(), store, c_.Hensu90071 == QLatin1String("1"));
    }

    // U6
    Assign(out, QStringLiteral("買上ポイント"), Render({QStringLiteral("買上ポイント"), QStringLiteral("買上ポイント"),
                                                        Up::Stored, IfNull::Form, When::Always},
                                                       store));
    // Written only when the store has a visit. The store code is put in front of the head office's
    // list: "A,B," with store "C" becomes "C,A,B,". The test is a substring match on the whole
    // list.
    if (!storeVisit.IsNull()) {
      QString list = shell::forms::GeneralText(head.Fields(QStringLiteral("売上店舗コード")));
      if (!list.contains(c_.StoreCode)) list = c_.StoreCode + QLatin1Char(',') + list;
      Assign(out, QStringLiteral("売上店舗コード"), Quote(list));
    }
    // A prefix store writes no enciphered column, so it names no key either.
    if (!prefix) Assign(out, QStringLiteral("暗号コード"), CipherCode());

    // U7 is skipped for prefix stores; U8 is written for every store.
    if (!prefix) AssignAll(out, OptionalGroup(), store);  // U7
    AssignAll(out, ProbedGroup(), store);                 // U8

    // Every update clears 変換日 and sets 更新日 at the head office's clock.
    out += QStringLiteral(" 変換日=NULL, 更新日=getdate() WHERE 顧客コード=") + Quote(code) + QStringLiteral(" ;");
    return out;
  }

  // Whether the head office's 暗号コード names the current key.
  bool IsCurrentKey(const db::Value& code) const {
    // The head office's 暗号コード is read as text, trimmed and parsed: " 7" equals AngoCode 7. A
    // non-number never matches.
    bool ok = false;
    const int n = shell::forms::GeneralText(code).trimmed().toInt(&ok);
    return ok && n == c_.AngoCode;
  }

  // The head office's address under the current key; nothing when it
  // cannot be deciphered or enciphered (the column is then left alone).
  std::optional<QString> Rekeyed(const db::Value& keyCode, const db::Value& address) const {
    // Deciphers under the row's key, then switches back to the current key before enciphering
    // again. If any step throws, the current key is restored and nullopt tells the caller to leave
    // the column alone.
    try {
      c_.ango->KeySet(shell::AngoKeyOf(c_, sync::KeyNumber(keyCode)));
      const QString plain = c_.ango->Decrypt(shell::forms::GeneralText(address));
      SelectCurrentKeyQuietly();
      return c_.ango->Encrypt(plain);
    } catch (const std::exception&) {
      SelectCurrentKeyQuietly();
      return std::nullopt;
    }
  }

  // Swallows a failure to select the key, so restoring it can never hide the result or the error
  // of the step before.
  void SelectCurrentKeyQuietly() const {
    try {
      c_.ango->KeySet(shell::AngoKeyOf(c_, c_.AngoCode));
    } catch (const std::exception&) {
    }
  }

  // Two cases, chosen by the head office's 自動登録FLG. When it is not "1", the store's addresses are
  // sent, except the mobile one under WEXUM. When it is "1", both addresses come from the head
  // office's row, moved from its key to the current one.
  void AssignMail(QString& out, const db::Recordset& store, const db::Recordset& head) const {
    const QString pc = QStringLiteral("PCe_mailアドレス");
    const QString mobile = QStringLiteral("携帯e_mailアドレス");
    const db::Value& keyCode = head.Fields(QStringLiteral("暗号コード"));
    const db::Value& headMobile = head.Fields(mobile);
    const Column pcCol{pc, pc, Up::EncCleaned, IfNull::Empty, When::Always};
    const Column mobileCol{mobile, mobile, Up::EncCleaned, IfNull::Empty, When::Always};

    if (!sync::IsOne(head.Fields(QStringLiteral("自動登録FLG")))) {
      Assign(out, pc, Render(pcCol, store));
      Assign(out, QStringLiteral("PC送信区分"), Quote(shell::forms::GeneralText(store.Fields(QStringLiteral("PC送信区分")))));
      // Under WEXUM the store's mobile address is never sent. The head office's address is touched
      // only when it is enciphered and not Null.
      if (!wexum_) {
        Assign(out, mobile, Render(mobileCol, store));
      } else if (cipher_ && !headMobile.IsNull()) {
        // The store's address is not sent: the head office's is brought
        // under the current key.
        if (keyCode.IsNull()) {
          // The row names no key, so the head office's address is taken as plain text, cleaned and
          // enciphered under the current key.
          Assign(out, mobile, Quote(c_.ango->Encrypt(sync::Cleaned(shell::forms::GeneralText(headMobile)))));
        } else if (!IsCurrentKey(keyCode)) {
          if (const auto text = Rekeyed(keyCode, headMobile)) Assign(out, mobile, Quote(*text));
        }
      }
      // Both 送信区分 columns are always sent in this case, whatever happened to the addresses.
      Assign(out, QStringLiteral("携帯送信区分"),
             Quote(shell::forms::GeneralText(store.Fields(QStringLiteral("携帯送信区分")))));
      return;
    }

    // Registered at the head office: both addresses re-keyed from its row.
    if (keyCode.IsNull()) return;
    // Not the quiet form: a failure to select the row's key ends the upload through Run's catch.
    c_.ango->KeySet(shell::AngoKeyOf(c_, sync::KeyNumber(keyCode)));
    const db::Value& headPc = head.Fields(pc);
    // Both start as engaged empty strings. A Null or empty value keeps that state; only a failed
    // decipher turns it into nullopt, meaning "leave the column alone".
    std::optional<QString> pcText = QString(), mobileText = QString();
    auto decipher = [&](const db::Value& v, std::optional<QString>& into) {
      if (shell::forms::IsNullOrEmpty(v)) return;
      try {
        into = c_.ango->Decrypt(shell::forms::GeneralText(v));
      } catch (const std::exception&) {
        into.reset();
      }
    };
    decipher(headPc, pcText);
    decipher(headMobile, mobileText);
    SelectCurrentKeyQuietly();
    auto enc = [&](const std::optional<QString>& text) -> std::optional<QString> {
      if (!text) return std::nullopt;
      try {
        return Quote(c_.ango->Encrypt(*text));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
    // An empty address at the head office is written as ''. An address that could not be moved to
    // the current key keeps its stored text.
    if (shell::forms::IsNullOrEmpty(headPc)) {
      Assign(out, pc, kEmptyLit);
    } else if (const auto v = enc(pcText)) {
      Assign(out, pc, *v);
    }
    // Without WEXUM the mobile address follows the PC rule. Under WEXUM it is rewritten only when
    // the row's key is not the current one; an empty one is left as it is.
    if (!wexum_) {
      if (shell::forms::IsNullOrEmpty(headMobile)) {
        Assign(out, mobile, kEmptyLit);
      } else if (mobileText) {
        Assign(out, mobile, Quote(c_.ango->Encrypt(*mobileText)));
      }
    } else if (!IsCurrentKey(keyCode) && mobileText) {
      Assign(out, mobile, Quote(c_.ango->Encrypt(*mobileText)));
    }
  }

  // --- the first point balance ------------------------------------------------------

  static std::int64_t Whole(const db::Value& v) {
    // Anything that does not convert to a whole number raises the type-mismatch error, which ends
    // the upload.
    bool ok = false;
    const std::int64_t n = v.ToInt64(&ok);
    if (!ok) shell::sql::ThrowTypeMismatch();
    return n;
  }
  // 合計ポイント of a sales row; when the sum is Null, its addends with a
  // Null counting as 0.
  static std::int64_t SalePoints(const db::Recordset& rs) {
    // In SQL, ポイント + ポイント_追加 is Null when either part is Null, so the parts are added here with
    // Null as 0. For example, 30 and Null give 30.
    const db::Value& sum = rs.Fields(QStringLiteral("合計ポイント"));
    if (!sum.IsNull()) return Whole(sum);
    const db::Value& points = rs.Fields(QStringLiteral("ポイント"));
    const db::Value& added = rs.Fields(QStringLiteral("ポイント_追加"));
    return (points.IsNull() ? 0 : Whole(points)) + (added.IsNull() ? 0 : Whole(added));
  }

  // Creates the head office's ポイント累計 row: the store's 累計ポイント minus what the head office is
  // expected to add on its own from this store's sales and adjustments.
  void CreateBalance(const db::Recordset& store, const QString& code) {
    const QDateTime now = c_.Now();
    // An invalid or zero ポイント開始日, or one later than now, means no balance row.
    if (!pointStart_.isValid() || pointStart_ == ZeroDate() || pointStart_ > now) return;
    // Codes starting with "99" get a balance only in a prefix store.
    if (code.startsWith(QLatin1String("99")) && !c_.StoreCode.startsWith(QLatin1String("0000153"))) return;

    // The three bounds together keep rows dated from the later of the point start and two months
    // ago, up to today.
    const QString bounds = QStringLiteral(" >=") + shell::sql::JetDate(pointStart_.date());
    const QString twoMonths = QStringLiteral(" >=") + shell::sql::JetDate(now.addMonths(-2).date());
    const QString today = QStringLiteral(" <=") + shell::sql::JetDate(now.date());
    const QString storeCode = Quote(c_.StoreCode);
    const bool salion = sync::HeadNameHas(c_, "サリオン本社") || sync::HeadNameHas(c_, "サリオン");

    std::int64_t sales = 0;
    trail_.read = QStringLiteral(
                      "select 伝票コード, ポイント + ポイント_追加 As 合計ポイント, ポイント, ポイント_追加"
                      " from 売上テーブル WHERE 顧客コード=") +
                  Quote(code) + QStringLiteral(" AND 売上日") + bounds + QStringLiteral(" AND 売上日") + twoMonths +
                  QStringLiteral(" AND 売上日") + today;
    db::Recordset slips = Execute(c_.cnLocal, trail_.read);
    // For each local slip: if the head office lacks it, its local points are added. If the head
    // office has it with other points, the difference is added. For example, a missing slip of 50
    // adds 50, and a slip of 50 held as 30 adds -20, so sales is 30.
    for (; !slips.Eof(); slips.MoveNext()) {
      c_.ui->DoEvents();
      const std::int64_t mine = SalePoints(slips);
      trail_.read = QStringLiteral(
                        "select ポイント + ポイント_追加 As 合計ポイント, ポイント, ポイント_追加"
                        " from 売上テーブル where 店舗コード = ") +
                    storeCode + QStringLiteral(" and 伝票コード = ") +
                    Quote(shell::forms::GeneralText(slips.Fields(QStringLiteral("伝票コード"))));
      // For the head offices matched by the two names, only slips with タイドポストFLG '1' count as
      // known there.
      if (salion) trail_.read += QStringLiteral(" and タイドポストFLG = '1'");
      const db::Recordset head = Execute(c_.cnHead, trail_.read);
      if (head.RecordCount() < 1) {
        sales += mine;
      } else {
        const std::int64_t theirs = SalePoints(head);
        if (theirs != mine) sales += theirs - mine;
      }
    }

    std::int64_t adjustments = 0;
    // Skipped when HeadDbName is exactly the first name, so there only sales count. Elsewhere,
    // only the adjustments the head office lacks are summed.
    if (c_.HeadDbName != QStringLiteral("サリオン本社")) {
      trail_.read =
          QStringLiteral("select ポイント調整コード, 調整ポイント from ポイント調整テーブル WHERE 顧客コード=") +
          Quote(code) + QStringLiteral(" AND 登録日") + bounds + QStringLiteral(" AND 登録日") + twoMonths +
          QStringLiteral(" AND 登録日") + today;
      db::Recordset adjusted = Execute(c_.cnLocal, trail_.read);
      for (; !adjusted.Eof(); adjusted.MoveNext()) {
        c_.ui->DoEvents();
        trail_.read = QStringLiteral("select 調整ポイント from ポイント調整テーブル where 店舗コード = ") + storeCode +
                      QStringLiteral(" and ポイント調整コード = ") +
                      Quote(shell::forms::GeneralText(adjusted.Fields(QStringLiteral("ポイント調整コード"))));
        if (Execute(c_.cnHead, trail_.read).RecordCount() < 1) {
          const db::Value& p = adjusted.Fields(QStringLiteral("調整ポイント"));
          adjustments += p.IsNull() ? 0 : Whole(p);
        }
      }
    }

    const db::Value& balance = store.Fields(QStringLiteral("累計ポイント"));
    // With balance 500, sales 30 and adjustments 20, both 累計ポイント and 初期ポイント get 450. A Null or
    // empty balance counts as 0, so the result can be negative.
    const std::int64_t p =
        (shell::forms::IsNullOrEmpty(balance) ? 0 : Whole(balance)) - (sales + adjustments);
    // Only the two store codes listed also write 処理内容 '顧客'; the column list and the values grow
    // together.
    const bool named = c_.StoreCode == QLatin1String("0000023001") || c_.StoreCode == QLatin1String("0000023002");
    const QString points = shell::sql::Number(p);
    trail_.write = QStringLiteral(" INSERT INTO ポイント累計 ( 顧客コード, 累計ポイント, 初期ポイント, 初期設定日");
    trail_.write += named ? QStringLiteral(", 処理内容 ) VALUES ( ") : QStringLiteral(" ) VALUES ( ");
    trail_.write +=
        Quote(code) + QStringLiteral(", ") + points + QStringLiteral(", ") + points + QStringLiteral(", getdate()");
    trail_.write += named ? QStringLiteral(", '顧客') ;") : QStringLiteral(") ;");
    Execute(c_.cnHead, trail_.write);
  }

  // Equal to the Null-like zero date of OLE automation dates. A ポイント開始日 holding it is treated as
  // unset.
  static QDateTime ZeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

  // --- BELIS: store staff codes to chain staff numbers ---------------------------------

  void RewriteStaffNumbers(const QString& column) {
    // Finds, store by store, the customers whose staff column holds a 従業者コード that differs from
    // that employee's 社員番号. For example, code "12" with number "A12" in store S makes every
    // customer of S holding "12" take "A12".
    trail_.read =
        QStringLiteral("SELECT DISTINCT mei.店舗コード, mei.") + column +
        QStringLiteral(
            " AS 誤番号, mst.社員番号 AS 正番号 FROM 顧客マスタ mei, 店舗従業者テーブル mst"
            " Where mei.") +
        column +
        QStringLiteral(" = mst.従業者コード and mst.社員番号 <> mst.従業者コード and mst.店舗コード = mei.店舗コード");
    db::Recordset pairs = Execute(c_.cnHead, trail_.read);
    for (; !pairs.Eof(); pairs.MoveNext()) {
      c_.ui->DoEvents();
      trail_.read = QStringLiteral("UPDATE 顧客マスタ SET ") + column + QLatin1Char('=') +
                    shell::sql::Quote(pairs.Fields(QStringLiteral("正番号"))) + QStringLiteral(" WHERE 店舗コード = ") +
                    shell::sql::Quote(pairs.Fields(QStringLiteral("店舗コード"))) + QStringLiteral(" AND ") + column +
                    QLatin1Char('=') + shell::sql::Quote(pairs.Fields(QStringLiteral("誤番号")));
      // Runs at the head office for every store in the pairs, not only this one.
      Execute(c_.cnHead, trail_.read);
    }
  }

  shell::Common& c_;
  db::Connection& store_;
  shell::TimeoutBudget budget_;
  // Set once per upload from 暗号FLG; it makes Enc, CipherCode and the mail re-keying encipher.
  bool cipher_ = false;
  bool wexum_ = false;
  // The results of the four column probes, read by On.
  bool storeFelica_ = false, headFelica_ = false, storePriority_ = false, headPriority_ = false;
  QDateTime pointStart_;  // invalid: the zero date
  // read: the last query; write: the statement being built or run; personal:
  // of the insert or update in write (enciphered or not), the customer's code
  // readable.
  mutable shell::StatementTrail trail_;
};

}  // namespace

// A new CustomerUpload per call, so the flags, pointStart_ and the time-out budget never carry
// over from an earlier call.
int MemMstSend(shell::Common& c) {
  CustomerUpload upload(c);
  return upload.Run();
}

}  // namespace customers
