#pragma once
// A store for the window and restore-run tests: the store file with its
// 管理テーブル row, the directory naming the head office, the head office
// with its system row, and helpers for the message boxes of a real window.

#include "app/restore_sequence.h"
#include "support/env.h"

#include <QString>
#include <functional>
#include <vector>

namespace apptest {

inline const QString kStoreCode = QStringLiteral("0000012345");
inline const QString kHeadCatalog = QStringLiteral("TESTHQ");

// Lays out the store: store file (会員番号 12345, 会員名 "青山店"), the
// directory row (catalog kHeadCatalog on the env's server) and the head
// office with one システム管理テーブル row whose 暗号コード is cipherCode
// (SQL text: "3", "NULL"; empty: no row).
void LayOutStore(tpt::Env& env, const QString& cipherCode = QStringLiteral("3"),
                 const QString& catalog = kHeadCatalog);

// The program's table with every operation replaced by a recorder: calls
// receives the step numbers in the order of the calls; override(n) may give a
// step its own operation.
app::StepTable RecordingSteps(std::vector<int>& calls,
                              std::function<std::function<void(shell::Common&, const QDate&)>(int)>
                                  override = {});

// Answers the next message boxes of the application with OK, recording them.
struct SeenBox {
  QString text, title;
  int icon;  // QMessageBox::Icon
};
class BoxAnswerer {
 public:
  BoxAnswerer();
  ~BoxAnswerer();
  std::vector<SeenBox> boxes;

 private:
  struct Impl;
  Impl* d_;
};

// The QApplication of the test process (offscreen platform), made once.
void EnsureApplication();

// Lines of the head office's ログテーブル (LOG_MES) in their order.
QStringList HeadLogLines(tpt::Env& env, const QString& catalog = kHeadCatalog);

}  // namespace apptest
