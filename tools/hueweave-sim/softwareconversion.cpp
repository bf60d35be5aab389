/*
 * Turns the command line and the stored settings into one picture conversion, then applies it to a
 * display area and writes the result as a bitmap. The resolved conversion takes one of two forms:
 * a gamma with a matrix, or a model conversion with its transfer curve. The saving step tells them
 * apart only by whether the model field is set. Bad options throw before a picture is touched,
 * while a failed write is printed and returned as false.
 */
#include "tools/hueweave-sim/softwareconversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "engine/apply/capturerequest.h"
#include "platform/atomicfile.h"
#include "settings/csettingstandard.h"

SoftwareConversion ResolveSoftwareConversion(const ParsedOptions& options)
{
    std::optional<SimulationType> type;
    std::optional<double> gamma;
    if (const auto text = options.Get("type")) {
        type = ParseSimulationType(*text, "--type");
    }
    if (const auto text = options.Get("gamma")) {
        gamma = ParseDouble(*text, "--gamma");
        // Written as a negation so that a NaN, which compares false with everything, is refused
        // along with zero and negatives.
        if (!(*gamma > 0)) {
            throw UsageError("--gamma: must be greater than 0");
        }
    }
    const int degree = ParseDegree(options);
    SimulationModel model = SimulationModel::Hueweave;
    if (const auto text = options.Get("model")) {
        const auto named = SimulationModelFromName(*text);
        if (!named) {
            throw UsageError("--model: \"" + *text +
                             "\" is not one of hueweave, brettel1997, vienot1999, machado2009");
        }
        model = *named;
    }
    CSettingStandard store;
    if (model != SimulationModel::Hueweave) {
        SoftwareConversion c;
        c.type = type ? *type : store.GetTypeCurrent();
        c.model = DeriveModelConversion(model, c.type, degree, kSrgbPanel);
        if (!c.model) {
            throw UsageError("--model " + std::string(SimulationModelName(model)) +
                             " does not define type " + std::string(SimulationTypeLetter(c.type)));
        }
        // The settings supply only a missing type on this path. A missing gamma selects the sRGB
        // curve, not the stored gamma.
        c.curve = gamma ? TransferCurve{false, *gamma} : TransferCurve{true, 2.2};
        c.gamma = c.curve.gamma;
        return c;
    }
    CaptureConversion chosen;
    const CaptureConversionResult result =
        ChooseCaptureConversion(store, type, gamma, chosen, TargetMonitor{}, degree);
    if (result != CaptureConversionResult::Ready) {
        throw std::runtime_error(DescribeCaptureConversionResult(result));
    }
    SoftwareConversion c;
    c.type = chosen.type;
    c.gamma = chosen.gamma;
    c.matrix = chosen.matrix;
    return c;
}

int ParseDegree(const ParsedOptions& options)
{
    const auto text = options.Get("degree");
    return text ? ParseInt(*text, "--degree", 0, kFullDegree) : kFullDegree;
}

bool ConvertAndSave(CDisplayArea& area, const SoftwareConversion& conversion,
                    const std::string& path, const char* command)
{
    if (conversion.model) {
        area.ApplyModel(CModelKernel(*conversion.model, conversion.curve));
    } else {
        area.ApplySimulation(conversion.gamma, conversion.gamma, conversion.matrix);
    }
    const auto save = [&](int fd) {
        // fclose also closes the descriptor under its stream, so the stream gets a duplicate and
        // fd stays open for the caller.
        const int own = dup(fd);
        std::FILE* file = own >= 0 ? fdopen(own, "wb") : nullptr;
        if (!file) {
            if (own >= 0) {
                close(own);
            }
            return false;
        }
        // Buffered bytes may fail to reach the descriptor only when they are flushed, so the flush
        // counts as part of saving.
        const bool saved = area.SaveBitmap(file) == kDisplayAreaOk && std::fflush(file) == 0;
        // fclose stands first so that the stream is closed even when saving failed.
        return std::fclose(file) == 0 && saved;
    };
    if (path == "-") {
        if (!save(STDOUT_FILENO)) {
            std::fprintf(stderr, "hueweave-sim %s: cannot write to the standard output: %s\n",
                         command, std::strerror(errno));
            return false;
        }
        return true;
    }
    std::string error;
    if (!hwfile::WriteOutputFile(path, save, error)) {
        std::fprintf(stderr, "hueweave-sim %s: %s\n", command, error.c_str());
        return false;
    }
    return true;
}
