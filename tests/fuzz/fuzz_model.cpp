// Fuzz target for the model reader: arbitrary bytes as a model file, and the same bytes
// as its textures file; whatever follows the length the model gives itself is its first
// animations file (a seed is a model with its animations file appended). Every input is
// either read or refused with a reason; nothing may crash, hang or read outside the
// bytes. A model that is read is posed in a few frames of each sequence as well.
#include "model/pose.h"
#include "model/studio_model.h"

#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<kt::model::GroupFile> groups;
    if (size >= 76) {
        const qint32 length = qFromLittleEndian<qint32>(data + 72);
        if (length > 0 && qsizetype(length) < bytes.size())
            groups.append({QStringLiteral("fuzz01.mdl"), bytes.mid(length), {}});
    }
    const kt::model::ReadResult r = kt::model::readModel(bytes, &bytes, groups);
    if ((r.model == nullptr) == r.error.isEmpty())
        std::abort();  // exactly one of a model and a reason
    if (r.model) {
        const kt::model::Model &m = *r.model;
        if (m.triangles > kt::model::kMaxTriangles)
            std::abort();
        for (const kt::model::Texture &t : m.textures)
            if (t.indices.size() != qsizetype(t.width) * t.height ||
                kt::model::texturePixels(t).rgba.size() != qsizetype(t.width) * t.height * 4)
                std::abort();
        for (const kt::model::Batch &b : m.batches)
            if (b.texture >= m.textures.size() || b.vertices.size() % 24 != 0 ||
                b.boneSpace.size() != b.vertices.size() / 8 * 6 || b.cornerBones.size() != b.vertices.size() / 8 * 2)
                std::abort();
        QList<kt::model::Batch> posed;
        for (int s = -1; s < m.sequences.size() && s < 8; ++s) {
            for (float frame : {0.0f, 1.5f, -2.25f, 1e9f, NAN}) {
                const QList<kt::model::BoneMatrix> bones = kt::model::poseBones(m, s, frame);
                if (bones.size() != m.skeleton.size())
                    std::abort();
                kt::model::poseVertices(m, bones, posed);
                if (posed.size() != m.batches.size())
                    std::abort();
            }
        }
    }
    return 0;
}
