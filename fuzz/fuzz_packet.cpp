// Feeds arbitrary bytes to the reading of data packets and values from the wire: a message that
// parses must either be refused with a clear error or give a packet that a data set loads and
// that survives a round trip through its message unchanged.

#include "ClientDataSet.h"
#include "DataSetError.h"
#include "PacketCodec.h"
#include "VariantCodec.h"
#include "WireError.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    rpc::wire::Variant value;
    if (!value.ParseFromArray(data, int(size)))
        return 0;
    try {
        const QVariant decoded = rpc::decodeVariant(value);
        if (decoded.metaType() == QMetaType::fromType<ds::DataPacket>()) {
            const ds::DataPacket packet = decoded.value<ds::DataPacket>();
            ds::ClientDataSet set;
            set.setData(packet);
            rpc::wire::DataPacketMessage once, twice;
            rpc::encodePacket(set.Data(), &once);
            rpc::encodePacket(rpc::decodePacket(once), &twice);
            if (once.SerializeAsString() != twice.SerializeAsString())
                std::abort(); // a packet must survive its own round trip
        }
    } catch (const rpc::WireError &) {
    } catch (const ds::DataSetError &) {
    }
    return 0;
}
