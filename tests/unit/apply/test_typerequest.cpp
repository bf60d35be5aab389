// The apply step the tray program's type switches share with hueweave-sim:
// what it records, and what it leaves alone when it stops early.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "cregistry.h"
#include "csettingstandard.h"
#include "featureids.h"
#include "hwchild.h"
#include "standardloader.h"
#include "typerequest.h"
#include "virtualmonitor.h"

using Monitor = hwtest::VirtualMonitor;
using hwtest::PlugAndAddress;

namespace {

CParameter Loaded(const Monitor& m, SimulationType type)
{
    CSettingStandard store;
    CParameter p;
    EXPECT_EQ(LoadStandard(store, type, p, false, TargetMonitor{m.handle, m.row}),
              LoadResult::Loaded);
    return p;
}

}  // namespace

TEST(ApplyTypeToMonitor, WritesOnceAndRecordsTheTypeEvenWhenOnlyTheWriteFails)
{
    const Monitor m = PlugAndAddress("QV-B05");
    const TargetMonitor target{m.handle, m.row};
    CRegistry registry;
    const CParameter deutan = Loaded(m, TypeD);
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeD, deutan, registry), TypeRequestResult::Written);
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeD, deutan, registry), TypeRequestResult::Unchanged);
    EXPECT_EQ(registry.GetTypeCurrent(), TypeD);

    // The user asked for protan: a later re-apply must aim at it although
    // this write failed.
    m.FailFeature(feature::kPageMain, 63, vmon::kFaultSet);
    const CParameter protan = Loaded(m, TypeP);
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeP, protan, registry), TypeRequestResult::WriteFailed);
    EXPECT_EQ(registry.GetTypeCurrent(), TypeP);
}

TEST(ApplyTypeToMonitor, StopsBeforeRecordingWhenTheModeOrAnotherApplicationStandsInTheWay)
{
    const Monitor m = PlugAndAddress("QV-B05");
    const TargetMonitor target{m.handle, m.row};
    CRegistry registry;
    const CParameter tritan = Loaded(m, TypeT);
    m.FailFeature(feature::kPageMain, 21, vmon::kFaultSet);
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeT, tritan, registry), TypeRequestResult::ModeFailed);
    EXPECT_EQ(ApplyTypeToMonitor(TargetMonitor{m.handle, -1}, TypeT, tritan, registry),
              TypeRequestResult::UnknownRow);
    {
        hwtest::Child other(hwtest::BinPath("hw_namedmutex_helper"),
                            {"hold", "Global\\Quorvi.Gamutry.LT"});
        std::string line;
        ASSERT_TRUE(other.ReadLine(line));
        EXPECT_EQ(ApplyTypeToMonitor(target, TypeT, tritan, registry),
                  TypeRequestResult::Conflicting);
    }
    EXPECT_EQ(m.Writes(), 0u);
    EXPECT_NE(registry.GetTypeCurrent(), TypeT);
}

TEST(ApplyTypeToMonitor, AParameterSetThatWasNeverLoadedIsRefusedNotWritten)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CRegistry registry;
    const vmon::VmonState before = m.State();
    EXPECT_EQ(ApplyTypeToMonitor(TargetMonitor{m.handle, m.row}, TypeP, CParameter(), registry),
              TypeRequestResult::NotLoaded);
    const vmon::VmonState after = m.State();
    EXPECT_TRUE(std::equal(std::begin(before.matrix63), std::end(before.matrix63),
                           std::begin(after.matrix63)));
}
