#pragma once
// The simulation types and transformation types, and the one table of the
// names each type has in the stores. Every store, the hot-key code and the
// menus look names up here so that no spelling lives in two places.

#include <cstdint>
#include <optional>
#include <string_view>

enum SimulationType : int32_t {
    TypeP = 0,   // protan
    TypeD = 1,   // deutan
    TypeT = 2,   // tritan
    TypeNA = 3,  // no simulation, shown as "Original"
};

inline constexpr int kSimulationTypeCount = 4;

// Which cone signal the projection replaces; Custom keeps the stored
// LMS to L'M'S' matrix as it is.
enum TransformationType : int32_t {
    Protanope = 0,
    Deuteranope = 1,
    Tritanope = 2,
    Custom = 3,
};

inline constexpr int kTransformationTypeCount = 4;

struct SimulationTypeNames {
    std::string_view paramsSection;  // section in params.ini
    std::string_view paramFSection;  // section in paramF.ini
    std::string_view typeCurrent;    // registry value "TypeCurrent"
    std::string_view hotKeySubkey;   // below the "Hotkey" key, with its leading backslash
};

// The names of a type, or nullptr for a value outside 0-3 (such a value has
// no name, and store operations given it fail).
const SimulationTypeNames* NamesOfSimulationType(int32_t type);

// The type whose "TypeCurrent" string is text (exact match), if any.
std::optional<SimulationType> SimulationTypeFromTypeCurrent(std::string_view text);

bool IsValidSimulationType(int32_t type);

// Item text of the transformation type in the parameter dialog's list, or an
// empty view for a value outside 0-3.
std::string_view TransformationTypeName(int32_t transformation);

// Default projection-plane vertices, in percent: vertex 1 R, G, B, then
// vertex 2 R, G, B. Keyed by the simulation type in params.ini and by the
// transformation type in paramF.ini and the dialog; the two share values.
struct VertexDefaults {
    int32_t point1R, point1G, point1B;
    int32_t point2R, point2G, point2B;
};

// nullptr for a value outside 0-3: no default row applies then.
const VertexDefaults* DefaultVertices(int32_t typeOrTransformation);
