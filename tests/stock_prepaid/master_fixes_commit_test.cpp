// A head-office commit that fails at the end of an upload: the head office
// keeps its rows, the upload gives its failure line, and what comes next
// reaches the head office (another connection sees it).

#include "platform/db/connection.h"
#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/stock_world.h"

#include <gtest/gtest.h>

namespace tpt::stock_prepaid {
namespace {

QString S(const char* t) { return QString::fromUtf8(t); }

TEST(FailedHeadCommit, ComputerListKeepsTheHeadOfficeAndTheNextUploadLands) {
  World w(StoreKind::File);
  w.Head(S("更新テーブル"), {{S("コンピュータ名"), Lit("OLD")}});
  w.Insert(w.file, S("更新テーブル"), {{S("コンピュータ名"), Lit("REG-1")}});
  const auto before = w.Snapshot(w.head, S("更新テーブル"));
  w.c().cnHead.InjectFault(S("CommitTrans"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(::stock_prepaid::KoushinCollect(w.c()), -1);
  EXPECT_EQ(w.Snapshot(w.head, S("更新テーブル")), before);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].startsWith(S("TidepostPro(KoushinCollect):[injected] general failure"))) << w.Log()[0].toStdString();
  // The line reached the head office's log table, outside any transaction.
  EXPECT_EQ(w.Count(w.head, S("ログテーブル")), 1);

  EXPECT_EQ(::stock_prepaid::KoushinCollect(w.c()), 0);
  EXPECT_EQ(w.Count(w.head, S("更新テーブル"), S("店舗コード = '0000123456' and コンピュータ名 = 'REG-1'")), 1);
  EXPECT_EQ(w.Count(w.head, S("更新テーブル"), S("コンピュータ名 = 'OLD'")), 0);
  EXPECT_EQ(w.c().cnHead.TransactionLevel(), 0);
}

}  // namespace
}  // namespace tpt::stock_prepaid
