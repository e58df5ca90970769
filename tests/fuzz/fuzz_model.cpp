// Fuzz target for the model reader: arbitrary bytes as a model file, and the same bytes
// as its textures file. Every input is either read or refused with a reason; nothing may
// crash, hang or read outside the bytes.
#include "model/studio_model.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const kt::model::ReadResult r = kt::model::readModel(bytes, &bytes);
    if ((r.model == nullptr) == r.error.isEmpty())
        std::abort();  // exactly one of a model and a reason
    if (r.model) {
        if (r.model->triangles > kt::model::kMaxTriangles)
            std::abort();
        for (const kt::model::Texture &t : r.model->textures)
            if (t.rgba.size() != qsizetype(t.width) * t.height * 4)
                std::abort();
        for (const kt::model::Batch &b : r.model->batches)
            if (b.texture >= r.model->textures.size() || b.vertices.size() % 24 != 0)
                std::abort();
    }
    return 0;
}
