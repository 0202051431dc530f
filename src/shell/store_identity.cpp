/*
 * Reads the store's control row and variables from cnLocal and derives the store identity into
 * Common: the ten-digit store code, the company tag, the CTI flag, the store-side server address
 * with cnStore reopened, the tax settings and Has2Kanri. MsdeConnect drives every step and routes
 * each database call through one GeneralFailureRetry, whose retry count is shared by the whole
 * call. A string mark records how far the store-database choice got, and StoreServerNamed uses it
 * to phrase the failure text. Any failure is logged and turns into -1.
 */
#include "shell/store_identity.h"

#include "platform/db/db_error.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

#include <cmath>
#include <optional>

namespace shell {

namespace {

const char* const kTag = "(MsdeConnect):";
constexpr int kRetryBudget = 10;

// The retry budget of the call is spent.
struct RetriesExhausted {};

// Runs database work again at once after a general failure, as long as the
// budget shared by all the work of one call lasts; each retry is logged.
class GeneralFailureRetry {
 public:
  explicit GeneralFailureRetry(Common& c) : c_(c) {}

  template <class Work>
  auto operator()(Work&& work) -> decltype(work()) {
    for (;;) {
      try {
        return work();
      } catch (const db::DbError& e) {
        if (e.Number() != db::kGeneralFailure) throw;
        // The count is checked before it grows, so one call allows ten retries in all. The
        // eleventh general failure, in whichever work it falls, throws RetriesExhausted; that is
        // no DbError, so it reaches its own handler in MsdeConnect.
        if (count_ >= kRetryBudget) throw RetriesExhausted{};
        ++count_;
        LogHandler(c_, QString::fromUtf8(kTag),
                   QStringLiteral("DB接続ﾄﾗｲ ") + QString::number(count_) + QStringLiteral(" 回"));
      }
    }
  }

 private:
  Common& c_;
  int count_ = 0;
};

struct PrefixRule {
  const char* prefix;
  const char* tag;
  bool whole;  // the code must equal the prefix
};

// The rules on the store code itself, in their order; the first match wins.
const PrefixRule kCodeRules[] = {
    {"0000120", "BELIS", false},    {"0000080", "KALDEN", false},  {"0000117", "QUAMIRE", false},
    {"0000125", "XEDRUN", false},   {"0000127", "TRAVIK", false},  {"0000131", "GUVRASK", false},
    {"2222222222", "XEDRUN", true}, {"3333333333", "TRAVIK", true}, {"0000000000", "KALDEN", true},
    {"000030", "DORBI", false},     {"0000156", "QN", false},
};

// Why the call failed: the description, after the store-side server's name
// when the failure came while reaching it (mark 3).
QString StoreServerNamed(const QString& mark, const QString& description) {
  // Mark 3 is set only once the address is known and before cnStore is closed and opened, so only
  // failures there name the store-side server.
  return mark == QLatin1String("3") ? QStringLiteral("店舗の SQL Server に接続できません: ") + description
                                    : description;
}

}  // namespace

QString StoreCodeFormat(const db::Value& memberNo) {
  if (memberNo.IsNull()) throw InvalidUseOfNull();
  bool numeric = memberNo.IsNumeric();
  double number = 0;
  if (numeric) {
    number = memberNo.ToDouble();
  } else if (memberNo.kind() == db::Value::Kind::Text) {
    // A text such as " 42 " reads as 42 after trimming; a text such as "A12" leaves numeric false
    // and comes back unchanged.
    number = memberNo.AsText()->trimmed().toDouble(&numeric);
  }
  if (!numeric) return memberNo.ToString();
  // Rounds half away from zero and pads the magnitude: 12.5 gives 0000000013 and -42 gives
  // -0000000042. A number longer than ten digits is not cut.
  const long long whole = std::llround(number);
  QString digits = QString::number(whole < 0 ? -whole : whole).rightJustified(10, QLatin1Char('0'));
  return whole < 0 ? QLatin1Char('-') + digits : digits;
}

void CompanyTagSet(const QString& storeCode, const std::function<QString(const QString&)>& variable,
                   QString& tag) {
  tag.clear();
  for (const PrefixRule& rule : kCodeRules) {
    const QString prefix = QString::fromUtf8(rule.prefix);
    // Example: 0000120345 matches the first rule and gives BELIS, and 0000301234 matches only the
    // 000030 prefix and gives DORBI. 2222222222 matches only as a whole.
    if (rule.whole ? storeCode == prefix : storeCode.startsWith(prefix)) {
      tag = QString::fromUtf8(rule.tag);
      return;
    }
  }
  // Set as each rule decides: a failed read of 61005 leaves QUILLOR in place.
  if (variable(QStringLiteral("31001")) == QLatin1String("quillor")) tag = QStringLiteral("QUILLOR");
  // Both reads always run; when both variables match, MOLDAN wins because it is written last.
  if (variable(QStringLiteral("61005")) == QLatin1String("1")) tag = QStringLiteral("MOLDAN");
}

QString StoreSqlConnStr(const Common& c, const QString& address) {
  return SqlConnStrHead(address, QStringLiteral("sa"), c.Settings.StoreSqlPassword,
                        QStringLiteral("pelmoSQL")) +
         QLatin1Char(';');
}

std::int16_t MsdeConnect(Common& c, QString* failure) {
  GeneralFailureRetry retry(c);
  QString sql;   // the last statement built
  QString mark;  // how far the store-database choice got
  try {
    sql = QStringLiteral("select * from 管理テーブル");
    const db::Recordset control = retry([&] { return c.cnLocal.Execute(sql); });

    const QString code = StoreCodeFormat(control.Fields(QStringLiteral("会員番号")));
    // The first row of the code's variable, if there is one.
    auto variable = [&](const QString& key) -> std::optional<db::Value> {
      sql = QStringLiteral("select 変数 from 変数テーブル where 会員番号 = ") + sql::Quote(code) +
            QStringLiteral(" and コード = ") + sql::Quote(key);
      const db::Recordset rs = retry([&] { return c.cnLocal.Execute(sql); });
      if (rs.Eof()) return std::nullopt;
      return rs.Fields(QStringLiteral("変数"));
    };
    auto variableText = [&](const QString& key) {
      const auto v = variable(key);
      return v ? v->ToString() : QString();
    };

    // variableText gives the empty text when no row exists, so a missing variable matches no rule.
    CompanyTagSet(code, variableText, c.CompanyTag);

    if (variableText(QStringLiteral("90014")) == QLatin1String("1")) c.CtiFlg = QStringLiteral("1");

    c.StoreSqlAddress.clear();
    const auto address = variable(QStringLiteral("00004"));
    mark = QStringLiteral("1");
    // With no row, mark stays 1 and StoreSqlAddress stays empty; a row with empty text sets mark 2
    // and also leaves the address empty.
    if (address) {
      mark = QStringLiteral("2");
      if (!address->ToString().isEmpty()) c.StoreSqlAddress = address->ToString();
    }
    mark = QStringLiteral("3");

    retry([&] {
      if (c.cnStore.State() == 1) c.cnStore.Close();
    });
    // cnStore is opened only for a server store whose address is not SVDB. The close above and
    // this open each draw on the same retry count.
    if (c.StoreIsServer() && c.StoreSqlAddress != QLatin1String("SVDB")) {
      retry([&] {
        c.cnStore.Open(StoreSqlConnStr(c, c.StoreSqlAddress));
        c.cnStore.CursorLocation = 3;
      });
    }
    mark = QStringLiteral("4");

    c.NewTaxRate = ReadInt16(control.Fields(QStringLiteral("新消費税率")));
    c.OldTaxRate = ReadInt16(control.Fields(QStringLiteral("旧消費税率")));
    c.NewTaxStart = ReadDate(control.Fields(QStringLiteral("新消費税開始日")));
    c.MarumeKbn = ReadInt16(control.Fields(QStringLiteral("丸め区分")));
    c.HasuKbn = control.Fields(QStringLiteral("端数処理区分")).ToString();
  } catch (const RetriesExhausted&) {
    const QString description = QStringLiteral("DB接続ﾄﾗｲ失敗");
    LogHandler(c, QString::fromUtf8(kTag), description);
    if (failure) *failure = StoreServerNamed(mark, description);
    return -1;
  } catch (...) {
    const QString description = CurrentErrorDescription();
    LogHandler(c, QString::fromUtf8(kTag), description + QLatin1Char(' ') + sql + QLatin1Char(' ') + mark);
    if (failure) *failure = StoreServerNamed(mark, description);
    return -1;
  }

  // Runs only after every step above succeeded; an error here is not caught by this function.
  c.Has2Kanri = c.cnLocal.DoesTableExist(QStringLiteral("Pelmo2管理")) ? QStringLiteral("1") : QStringLiteral("0");
  return 0;
}

}  // namespace shell
