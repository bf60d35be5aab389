// The tag parser on good and malformed blocks. Each block sits in a buffer
// of exactly its size, so a read past the end shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libpaneltag/libpaneltag.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a block from the four header bytes and the record bytes just as given. The count byte is
// what the caller passes and is never derived from the records, so a case can claim more records
// than it holds. The default of -1 becomes 255 in the byte.
Bytes Block(std::initializer_list<int> records, int count = -1)
{
    Bytes b = {'Q', 'T', 1, 0};
    for (int v : records) {
        b.push_back(static_cast<std::uint8_t>(v));
    }
    b[3] = static_cast<std::uint8_t>(count);
    return b;
}

// Returns the parser's result for a buffer that is freed before returning. A later Query can
// therefore succeed only on data the parser keeps for itself, not on the caller's bytes. The
// declared length is separate from the real one so that the two can disagree.
int Parse(const Bytes& b, std::size_t declared)
{
    // A fresh heap buffer of exactly the bytes the caller has.
    auto* exact = new std::uint8_t[b.empty() ? 1 : b.size()];
    std::copy(b.begin(), b.end(), exact);
    // The parser takes a 16-bit length, so a larger size wraps here: 65541 becomes 5.
    const auto length = static_cast<std::uint16_t>(declared);
    const int r = QrmpTagParse(exact, &length);
    delete[] exact;
    return r;
}

// Value and size are reset before each call. Size goes in as the room available, 4 bytes, and
// comes back as the length of the tag's data. Starting from 0 also keeps the upper bytes defined
// when a tag has fewer than 4 bytes.
int Query(std::uint32_t tag, std::uint32_t& value, std::uint32_t& size)
{
    value = 0;
    size = 4;
    return QrmpGetTagData(&tag, &value, &size);
}

class PanelTag : public ::testing::Test {
protected:
    // The parsed block outlives the call that parsed it, so it is dropped after each test. A test
    // that expects nothing to be parsed yet depends on this.
    void TearDown() override { QrmpReleaseTagData(); }
};

}  // namespace

TEST_F(PanelTag, GoodBlockAnswersItsTags)
{
    // Each record is a tag, a data length and the data, low byte first: 0x00, 0x40 under tag 15
    // reads as 0x4000. The count of 4 includes the duplicate of tag 4 and leaves the last four
    // bytes outside the records.
    const Bytes b = Block({4,  4, 0x08, 0,    0, 0,  //
                           7,  4, 0x10, 0,    0, 0,  //
                           15, 2, 0x00, 0x40,        //
                           4,  4, 0,    0,    0, 0,  // a later duplicate does not count
                           0,  0, 0,    0},          // padding
                          4);
    ASSERT_EQ(Parse(b, b.size()), 4);
    std::uint32_t v = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(Query(4, v, size), QRMP_OK);
    EXPECT_EQ(v, 0x08u);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(Query(7, v, size), QRMP_OK);
    EXPECT_EQ(v, 0x10u);
    ASSERT_EQ(Query(15, v, size), QRMP_OK);
    EXPECT_EQ(v, 0x4000u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(Query(9, v, size), QRMP_E_NO_TAG);
    // The tag is compared at its full width: 260 cut to one byte would be 4 and would find a
    // record.
    EXPECT_EQ(Query(256 + 4, v, size), QRMP_E_NO_TAG);
}

TEST_F(PanelTag, DataLongerThanTheCallersValueIsNotCopied)
{
    const Bytes b = Block({4, 6, 1, 2, 3, 4, 5, 6}, 1);
    ASSERT_EQ(Parse(b, b.size()), 1);
    std::uint32_t v = 0;
    std::uint32_t size = 0;
    // Six bytes do not fit into the four offered. The value stays 0, with no partial copy, and
    // size reports the 6 bytes needed.
    EXPECT_EQ(Query(4, v, size), QRMP_E_TOO_SMALL);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(size, 6u);
}

TEST_F(PanelTag, MalformedBlocksAreRefusedWithoutReadingPastTheirLength)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t declared;  // the length handed to the parser
        int expect;
    };
    Bytes big = Block({4, 4, 8, 0, 0, 0}, 1);
    // The block is really 65541 bytes long, but the parser is told 5: the header and one byte of a
    // record. It has to stop at the length it was told, although more bytes exist.
    big.resize(65536 + 5, 0);
    const Case cases[] = {
        {"empty", {}, 0, QRMP_E_FORMAT},
        {"shorter than the header", {'Q', 'T', 1}, 3, QRMP_E_FORMAT},
        {"other magic", {'Q', 'X', 1, 0}, 4, QRMP_E_FORMAT},
        {"other version", {'Q', 'T', 2, 0}, 4, QRMP_E_FORMAT},
        {"record header cut", Block({4}, 1), 5, QRMP_E_TRUNCATED},
        {"data cut", Block({4, 4, 8, 0}, 1), 8, QRMP_E_TRUNCATED},
        {"length past the end", Block({4, 255, 8, 0, 0, 0}, 1), 10, QRMP_E_TRUNCATED},
        {"more records than bytes", Block({4, 0}, 255), 6, QRMP_E_TRUNCATED},
        {"declared length shorter than the data", Block({4, 4, 8, 0, 0, 0}, 1), 9,
         QRMP_E_TRUNCATED},
        // A feature of 65541 bytes arrives with its length modulo 65536: 5.
        {"huge block, length wrapped", big, big.size(), QRMP_E_TRUNCATED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.bytes, c.declared), c.expect) << c.what;
        std::uint32_t v = 0;
        std::uint32_t size = 0;
        // A refused block must leave nothing to query, not even the records before the bad one.
        EXPECT_EQ(Query(4, v, size), QRMP_E_NOT_PARSED) << c.what;
    }
}

TEST_F(PanelTag, HugeBlockWithinSixteenBitsParses)
{
    Bytes b = Block({7, 4, 0x10, 0, 0, 0}, 1);
    // 65535 is the largest length 16 bits can hold. The 0xEE filler is not taken for records
    // because the count says 1.
    b.resize(65535, 0xEE);
    ASSERT_EQ(Parse(b, b.size()), 1);
    std::uint32_t v = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(Query(7, v, size), QRMP_OK);
    EXPECT_EQ(v, 0x10u);
}

TEST_F(PanelTag, ReleaseAndReparseReplaceTheKeptBlock)
{
    std::uint32_t v = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(Query(4, v, size), QRMP_E_NOT_PARSED);
    const Bytes first = Block({4, 4, 8, 0, 0, 0}, 1);
    const Bytes second = Block({7, 4, 16, 0, 0, 0}, 1);
    ASSERT_EQ(Parse(first, first.size()), 1);
    ASSERT_EQ(Parse(second, second.size()), 1);
    EXPECT_EQ(Query(4, v, size), QRMP_E_NO_TAG);
    EXPECT_EQ(Query(7, v, size), QRMP_OK);
    EXPECT_EQ(QrmpReleaseTagData(), QRMP_OK);
    EXPECT_EQ(Query(7, v, size), QRMP_E_NOT_PARSED);
    // A failed parse drops what was kept.
    ASSERT_EQ(Parse(first, first.size()), 1);
    // One byte is less than the four-byte header, so this parse fails after a good one.
    ASSERT_LT(Parse(Bytes{'x'}, 1), 0);
    EXPECT_EQ(Query(4, v, size), QRMP_E_NOT_PARSED);
}

TEST_F(PanelTag, NullArgumentsAreRefused)
{
    const std::uint16_t len = 4;
    const std::uint8_t b[4] = {'Q', 'T', 1, 0};
    std::uint32_t tag = 4;
    std::uint32_t v = 0;
    std::uint32_t size = 4;
    EXPECT_EQ(QrmpTagParse(nullptr, &len), QRMP_E_ARGUMENT);
    EXPECT_EQ(QrmpTagParse(b, nullptr), QRMP_E_ARGUMENT);
    // A header with a count of 0 is a valid block and gives 0 records. It is parsed first so that
    // the queries below fail for their null argument and not for a missing block.
    ASSERT_EQ(QrmpTagParse(b, &len), 0);
    EXPECT_EQ(QrmpGetTagData(nullptr, &v, &size), QRMP_E_ARGUMENT);
    EXPECT_EQ(QrmpGetTagData(&tag, nullptr, &size), QRMP_E_ARGUMENT);
    EXPECT_EQ(QrmpGetTagData(&tag, &v, nullptr), QRMP_E_ARGUMENT);
}
