#include "engine/simulationtype.h"

namespace {

constexpr SimulationTypeNames kNames[kSimulationTypeCount] = {
    {"type_P", "param2", "TypeP", "\\typeP"},
    {"type_D", "param3", "TypeD", "\\typeD"},
    {"type_T", "param4", "TypeT", "\\typeT"},
    {"type_NA", "param1", "TypeNA", "\\Original"},
};

constexpr std::string_view kTransformationNames[kTransformationTypeCount] = {
    "Protanope",
    "Deuteranope",
    "Tritanope(tentative)",
    "Custom",
};

// Protan and deutan project onto the plane of black, white and a blue;
// tritan onto the plane of red and cyan (whose sum is white).
constexpr VertexDefaults kVertices[kTransformationTypeCount] = {
    {0, 10, 100, 100, 100, 100},
    {0, 10, 100, 100, 100, 100},
    {100, 0, 0, 0, 100, 100},
    {0, 0, 0, 0, 0, 0},
};

}  // namespace

bool IsValidSimulationType(int32_t type)
{
    return type >= 0 && type < kSimulationTypeCount;
}

const SimulationTypeNames* NamesOfSimulationType(int32_t type)
{
    return IsValidSimulationType(type) ? &kNames[type] : nullptr;
}

std::optional<SimulationType> SimulationTypeFromTypeCurrent(std::string_view text)
{
    for (int i = 0; i < kSimulationTypeCount; ++i) {
        if (kNames[i].typeCurrent == text) {
            return static_cast<SimulationType>(i);
        }
    }
    return std::nullopt;
}

std::string_view TransformationTypeName(int32_t transformation)
{
    if (transformation < 0 || transformation >= kTransformationTypeCount) {
        return {};
    }
    return kTransformationNames[transformation];
}

const VertexDefaults* DefaultVertices(int32_t typeOrTransformation)
{
    if (typeOrTransformation < 0 || typeOrTransformation >= kTransformationTypeCount) {
        return nullptr;
    }
    return &kVertices[typeOrTransformation];
}
