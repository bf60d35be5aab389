// Two display-pipeline monitors that would report one serial: two X screens
// of one server, each output given a driver's colour matrix. Each must be a
// target of its own, found again by what the user chose.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "libpanelctl/libpanelctl.h"
#include "monitor/core/featureaccess.h"
#include "platform/ctmcodec.h"
#include "tests/support/cfakectmdriver.h"
#include "tests/support/hwtest.h"

namespace {

struct Twins {
    const char* what;
    bool withEdid;
    hwtest::FakeEdid first;
    hwtest::FakeEdid second;
    const char* plainSerial;  // what the first keeps
};

hwtest::FakeEdid WithSerial(const char* text, std::uint32_t number, const char* name)
{
    hwtest::FakeEdid e;
    e.serialText = text;
    e.serialNumber = number;
    e.name = name;
    return e;
}

const Twins kTwins[] = {
    {"one EDID on both", true, WithSerial("TWIN0001", 0, "PANEL A"),
     WithSerial("TWIN0001", 0, "PANEL A"), "TWIN0001"},
    {"one serial text, two models", true, WithSerial("TWIN0002", 0, "PANEL A"),
     WithSerial("TWIN0002", 0, "PANEL B"), "TWIN0002"},
    {"one serial number", true, WithSerial("", 4242, "PANEL A"), WithSerial("", 4242, "PANEL A"),
     "4242"},
    {"no EDID, one output name", false, {}, {}, "screen"},
};

bool IsIdentity(hwtest::CFakeCtmDriver& driver)
{
    std::vector<std::uint32_t> items;
    if (!driver.Read("CTM", 32, items) || items.size() != 18) {
        return false;
    }
    for (std::size_t i = 0; i < 9; ++i) {
        if (ctm::DecodeElement(items[2 * i], items[2 * i + 1]) != (i % 4 == 0 ? 1.0 : 0.0)) {
            return false;
        }
    }
    return true;
}

// The serials of the monitors the library finds, in its order.
std::vector<std::string> Serials()
{
    std::vector<std::string> serials;
    const std::int32_t n = QrmUpdate();
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t device = 0;
        std::string serial;
        std::string model;
        if (QrmRetrieve(i, &device) == QRM_OK && ReadIdentity(device, serial, model)) {
            serials.push_back(serial.c_str());
        }
    }
    return serials;
}

TEST(CtmTwins, EachTwinHasItsOwnSerialAndItLeadsToThatOutput)
{
    for (const auto& t : kTwins) {
        SCOPED_TRACE(t.what);
        setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
        QrmRelease();
        hwtest::XvfbServer x(800, 600, 2);
        ASSERT_TRUE(x.Ok());
        hwtest::CFakeCtmDriver first(x.Display(), 0);
        hwtest::CFakeCtmDriver second(x.Display(), 1);
        ASSERT_TRUE(first.Ok());
        ASSERT_TRUE(second.Ok());
        ASSERT_TRUE(first.Give(hwtest::DriverKind::Modesetting, t.withEdid
                                                                    ? hwtest::MakeEdid(t.first)
                                                                    : std::vector<std::uint8_t>{}));
        ASSERT_TRUE(
            second.Give(hwtest::DriverKind::Modesetting,
                        t.withEdid ? hwtest::MakeEdid(t.second) : std::vector<std::uint8_t>{}));

        const std::vector<std::string> serials = Serials();
        ASSERT_EQ(serials.size(), 2u);
        EXPECT_EQ(serials[0], t.plainSerial) << "the first found keeps its serial";
        ASSERT_NE(serials[0], serials[1]) << "twins cannot be told apart";
        EXPECT_LE(serials[1].size(), 8u);

        // The second chosen by its serial: the second output changes, the
        // first keeps its picture.
        const auto r = hwtest::Run(hwtest::BinPath("hueweave-sim"),
                                   {"apply", "--serial", serials[1], "--type", "D"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(IsIdentity(second)) << "the chosen output was not switched";
        EXPECT_TRUE(IsIdentity(first)) << "its twin was switched";

        // Found again the same way after the program starts anew.
        QrmRelease();
        EXPECT_EQ(Serials(), serials);
        QrmRelease();
    }
}

}  // namespace
