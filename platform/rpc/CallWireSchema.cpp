// Derives the schema of call_wire.proto from wire.proto's, at build time: the messages of a Call
// as the product's own client and server read and write them, with a data packet held as its
// encoded bytes (an encoded DataPacketMessage) so that the packet codec reads those bytes
// straight into a data set's columns and writes them straight from them.
//
//   callwire_schema WIRE.desc CALL_WIRE.desc
//
// WIRE.desc is wire.proto's descriptor set (protoc --descriptor_set_out). CALL_WIRE.desc gets
// wire.proto's descriptor followed by call_wire.proto's, for protoc --descriptor_set_in. The
// messages copied into menuapproval.callwire are those a CallRequest or a CallReply reaches that
// lead to a DataPacketMessage; each keeps wire.proto's field names, numbers, types and oneofs, so
// that both read and write the same bytes. A field holding a DataPacketMessage becomes bytes; a
// reference to any other message or enum stays wire.proto's.

#include <google/protobuf/descriptor.pb.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

using google::protobuf::DescriptorProto;
using google::protobuf::FieldDescriptorProto;
using google::protobuf::FileDescriptorProto;
using google::protobuf::FileDescriptorSet;

namespace {

const std::string WirePackage = "menuapproval.wire";
const std::string OwnPackage = "menuapproval.callwire";
const std::string PacketMessage = "DataPacketMessage";
const std::string Roots[] = {"CallRequest", "CallReply"};

using Messages = std::map<std::string, const DescriptorProto *>; // by their name in wire.proto

// The name in wire.proto of the message a field holds, or an empty text for a field of another
// kind or a type from outside the package.
std::string messageOf(const FieldDescriptorProto &field)
{
    const std::string prefix = "." + WirePackage + ".";
    if (field.type() != FieldDescriptorProto::TYPE_MESSAGE || field.type_name().rfind(prefix, 0) != 0)
        return {};
    return field.type_name().substr(prefix.size());
}

// The messages that hold a data packet, directly or through others: grown until no other does.
std::set<std::string> leadingToPacket(const Messages &messages)
{
    std::set<std::string> leading{PacketMessage};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[name, message] : messages)
            for (const FieldDescriptorProto &field : message->field())
                if (!leading.count(name) && leading.count(messageOf(field)))
                    grew = leading.insert(name).second;
    }
    leading.erase(PacketMessage);
    return leading;
}

// The messages of `leading` that `root` reaches, itself included, into `reached`.
void reach(const Messages &messages, const std::set<std::string> &leading, const std::string &root,
           std::set<std::string> &reached)
{
    if (!leading.count(root) || !reached.insert(root).second)
        return;
    for (const FieldDescriptorProto &field : messages.at(root)->field())
        reach(messages, leading, messageOf(field), reached);
}

DescriptorProto copyMessage(const DescriptorProto &original, const std::set<std::string> &copied)
{
    DescriptorProto own = original;
    for (FieldDescriptorProto &field : *own.mutable_field()) {
        const std::string held = messageOf(field);
        if (held == PacketMessage) {
            field.set_type(FieldDescriptorProto::TYPE_BYTES);
            field.clear_type_name();
        } else if (copied.count(held)) {
            field.set_type_name("." + OwnPackage + "." + held);
        }
    }
    return own;
}

void report(const std::string &text)
{
    std::cerr << "callwire_schema: " << text << '\n';
}

bool derive(const FileDescriptorSet &in, FileDescriptorSet &out)
{
    if (in.file_size() != 1 || in.file(0).package() != WirePackage) {
        report("expected wire.proto's descriptor alone");
        return false;
    }
    const FileDescriptorProto &wire = in.file(0);
    Messages messages;
    for (const DescriptorProto &message : wire.message_type())
        messages[message.name()] = &message;
    const std::set<std::string> leading = leadingToPacket(messages);
    std::set<std::string> copied;
    for (const std::string &root : Roots) {
        if (!leading.count(root)) {
            report(root + " carries no data packet");
            return false;
        }
        reach(messages, leading, root, copied);
    }

    *out.add_file() = wire;
    FileDescriptorProto &own = *out.add_file();
    own.set_name("call_wire.proto");
    own.set_package(OwnPackage);
    own.set_syntax(wire.syntax());
    own.add_dependency(wire.name());
    for (const DescriptorProto &message : wire.message_type()) // in wire.proto's order
        if (copied.count(message.name()))
            *own.add_message_type() = copyMessage(message, copied);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: callwire_schema WIRE.desc CALL_WIRE.desc\n";
        return 2;
    }
    FileDescriptorSet in, out;
    std::ifstream input(argv[1], std::ios::binary);
    if (!in.ParseFromIstream(&input)) {
        report(std::string("cannot read ") + argv[1]);
        return 1;
    }
    if (!derive(in, out))
        return 1;
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.SerializeToOstream(&output) || !output.flush()) {
        report(std::string("cannot write ") + argv[2]);
        return 1;
    }
    return 0;
}
