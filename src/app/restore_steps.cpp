// The program's restore sequence: the 29 steps in their order with their
// texts, gates and operations. This is the one place that wires the data
// operations of the subsystems into the run.

#include "app/restore_sequence.h"

#include "customers/customers_restores.h"
#include "reservations/reservations_restores.h"
#include "sales/sales_restores.h"
#include "staff_cash/staff_cash_restores.h"

#include <optional>
#include <type_traits>

namespace app {

namespace {

using shell::Common;

RestoreStep Step(int number, const char* status, const char* start, const char* end, StepCall call,
                 std::function<bool(const Common&)> gate = {}) {
  RestoreStep s;
  s.number = number;
  s.statusText = QString::fromUtf8(status);
  s.startLine = QString::fromUtf8(start);
  s.endOfStep = QString::fromUtf8(end);
  s.gate = std::move(gate);
  s.call = std::move(call);
  return s;
}

// How a step with a result ended: -1 is its failure value; a step that did
// not apply (no value) did not fail.
StepEnd EndOf(int result) { return result < 0 ? StepEnd::Failed : StepEnd::Done; }
StepEnd EndOf(const std::optional<int>& result) { return result ? EndOf(*result) : StepEnd::Done; }

// Adapts an operation whatever it returns (0/-1, no value when it did not
// apply, or no result at all: then a failure line it wrote tells).
template <typename F>
StepCall Op(F f) {
  return [f](Common& c, const QDate& date) {
    if constexpr (std::is_void_v<std::invoke_result_t<F, Common&, const QDate&>>) {
      const std::int64_t before = c.FailureLines;
      f(c, date);
      return c.FailureLines != before ? StepEnd::Failed : StepEnd::Done;
    } else {
      return EndOf(f(c, date));
    }
  };
}

StepTable Build() {
  return {
      Step(1, "売上削除テーブル復元(", "売上削除関連の復元開始", " →売上削除関連の復元終了", Op(sales::DelTblSend)),
      Step(2, "売上集計処理(", "売上関連の復元開始", "　→売上関連の復元終了", Op(sales::UriDataCollect)),
      Step(3, "ポイント調整テーブル(", "顧客ポイント調整の復元開始", "　→顧客ポイント調整の復元終了", Op(sales::PointEditCollect)),
      Step(4, "買上追加ポイントテーブル収集(", "売上ポイントの復元開始", "　→売上ポイントの復元終了", Op(sales::KaiageTuikaCollect)),
      Step(5, "売上データ_仮収集(", "売上関連仮の復元開始", "　→売上関連仮の復元終了",
           Op(sales::UriDataCollect_Kari)),
      Step(6, "買上追加ポイント_仮収集(", "売上ポイント仮の復元開始", "　→売上ポイント仮の復元終了", Op(sales::KaiageTuika_KariCollect)),
      Step(7, "予約データ集計(", "予約関連の復元開始", "　→予約関連の復元終了", Op(reservations::YoyakuCollect)),
      Step(8, "予約お断りテーブル(", "予約お断りの復元開始", "　→予約お断りの復元終了", Op(reservations::YoyakuOkotowari), RefusalGate),
      Step(9, "予約更新履歴テーブル収集(", "予約更新の復元開始", "　→予約更新の復元終了", Op(reservations::YoyakuKoushinCollect),
           UpdateHistoryGate),
      Step(10, "予約キャンセルデータ収集(", "予約キャンセルの復元開始", "　→予約キャンセルの復元終了", Op(reservations::YoyakuCancelCollect)),
      Step(11, "予約施術データ収集(", "予約施術の復元開始", "　→予約施術の復元終了", Op(reservations::YoyakuSejyutuCollect)),
      Step(12, "着信調整テーブル(", "着信履歴の復元開始", "　→着信履歴の復元終了", Op(customers::TelTblCollect), IncomingCallGate),
      Step(13, "勤怠データ収集(", "勤怠の復元開始", "　→勤怠の復元終了", Op(staff_cash::KintaiCollect)),
      Step(14, "勤怠シフトデータ収集(", "シフトの復元開始", "　→シフトの復元終了", Op(staff_cash::KintaiShiftCollect)),
      Step(15, "定休日登録テーブル(", "定休日の復元開始", "　→定休日の復元終了", Op(reservations::TeikyuCollect)),
      Step(16, "WEB予約禁止日テーブル(", "WEB予約禁止の復元開始", "　→WEB予約禁止の復元終了", Op(reservations::WebNGDayollect),
           WebNoReservationGate),
      // The customer restore writes its own status text.
      Step(17, "", "顧客の復元開始", "　→顧客の復元終了", Op(customers::MemMstSend2)),
      Step(18, "払出テーブル集計(", "入出金の復元開始", "　→入出金の復元終了", Op(staff_cash::HaraDataCollect)),
      Step(19, "ドロアオープン履歴テーブル(", "ドロアオープンの復元開始", "　→ドロアオープンの復元終了", Op(staff_cash::DoroaRirekiCollect)),
      Step(20, "IDアクセスログテーブル(", "IDアクセスログの復元開始", "　→IDアクセスログの復元終了", Op(customers::IdLogCollect)),
      Step(21, "配布データ収集(", "配布の復元開始", "　→配布の復元終了", Op(staff_cash::HaifuCollect)),
      Step(22, "銀行入金額テーブル収集(", "銀行入金額の復元開始", "　→銀行入金額の復元終了", Op(staff_cash::GinkoZankinCollect)),
      Step(23, "レジつり銭準備金テーブル収集(", "レジ釣銭準備金の復元開始", "　→レジ釣銭準備金の復元終了", Op(staff_cash::RejiTuriZankinCollect)),
      // Writes "　→当日レジ金テーブル収集(" date ")" into the run-status row in
      // place of an end line.
      Step(24, "当日レジ金テーブル収集(", "当日レジ金の復元開始", "　→当日レジ金テーブル収集(", Op(staff_cash::TodayLastRejiZankinCollect)),
      Step(25, "入出金現金計算収集(", "入出金現金計算の復元開始", "　→入出金現金計算の復元終了", Op(staff_cash::NyusyukinZankinCollect)),
      Step(26, "元金管理テーブル収集(", "元金管理の復元開始", "　→元金管理の復元終了", Op(staff_cash::MotokinKanriCollect)),
      Step(27, "締め完了テーブル収集(", "締めの復元開始", "　→締めの復元終了", Op(staff_cash::ShimeKanryoCollect)),
      Step(28, "日次データ2収集(", "日次データの復元開始", "　→日次データの復元終了", Op(sales::NichijiCollect2)),
      Step(29, "アプローチ履歴テーブル(", "アプローチの復元開始", "　→アプローチの復元終了", Op(customers::ApRirekiCollect)),
  };
}

}  // namespace

const StepTable& RestoreSteps() {
  static const StepTable steps = Build();
  return steps;
}

}  // namespace app
