/*
 * Takes each type number through its names and back to a number, then gives the same lookups
 * numbers and texts outside the enumeration and expects null, empty text or no value. The last
 * test checks the geometry of the default vertices rather than fixed figures.
 */
#include <gtest/gtest.h>

#include "engine/simulationtype.h"

TEST(SimulationType, EveryTypeRoundTripsThroughItsTypeCurrentName)
{
    for (int t = 0; t < kSimulationTypeCount; ++t) {
        const SimulationTypeNames* names = NamesOfSimulationType(t);
        ASSERT_NE(names, nullptr) << t;
        EXPECT_EQ(SimulationTypeFromTypeCurrent(names->typeCurrent), t);
    }
    EXPECT_EQ(NamesOfSimulationType(TypeNA)->hotKeySubkey, "\\Original");
    EXPECT_EQ(NamesOfSimulationType(TypeNA)->paramFSection, "param1");
}

TEST(SimulationType, ValuesOutsideTheEnumerationHaveNoNames)
{
    for (int t : {-1, 4, 0x7fffffff}) {
        EXPECT_EQ(NamesOfSimulationType(t), nullptr) << t;
        EXPECT_TRUE(TransformationTypeName(t).empty()) << t;
        EXPECT_EQ(DefaultVertices(t), nullptr) << t;
    }
    // The match is exact: neither a different case nor a trailing blank is forgiven.
    for (const char* text : {"", "typeP", "TypeP ", "Original"}) {
        EXPECT_FALSE(SimulationTypeFromTypeCurrent(text).has_value()) << text;
    }
}

TEST(SimulationType, DefaultVerticesSpanAPlaneThroughWhite)
{
    // Protan and deutan: black, white and a blue; tritan: red + cyan = white.
    for (int t : {TypeP, TypeD, TypeT}) {
        const VertexDefaults* v = DefaultVertices(t);
        ASSERT_NE(v, nullptr);
        const bool whiteIsVertex = v->point2R == 100 && v->point2G == 100 && v->point2B == 100;
        // Red (100, 0, 0) plus cyan (0, 100, 100) gives 100 in each channel, for example.
        const bool sumIsWhite = v->point1R + v->point2R == 100 && v->point1G + v->point2G == 100 &&
                                v->point1B + v->point2B == 100;
        EXPECT_TRUE(whiteIsVertex || sumIsWhite) << t;
    }
}
