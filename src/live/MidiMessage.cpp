#include "MidiMessage.h"

MidiMessage DecodeMidi(const unsigned char *bytes, std::size_t size)
{
    MidiMessage message;
    if (!bytes || size == 0)
        return message;
    const unsigned char status = bytes[0];
    switch (status) {
    case 0xF8:
        message.kind = MidiMessage::Kind::Clock;
        return message;
    case 0xFA:
        message.kind = MidiMessage::Kind::Start;
        return message;
    case 0xFB:
        message.kind = MidiMessage::Kind::Continue;
        return message;
    case 0xFC:
        message.kind = MidiMessage::Kind::Stop;
        return message;
    default:
        break;
    }
    const unsigned char type = status & 0xF0;
    if ((type != 0x90 && type != 0x80) || size < 3 || (bytes[1] & 0x80) || (bytes[2] & 0x80))
        return message;
    message.channel = status & 0x0F;
    message.note = bytes[1];
    message.velocity = bytes[2];
    message.kind = (type == 0x90 && message.velocity > 0) ? MidiMessage::Kind::NoteOn : MidiMessage::Kind::NoteOff;
    if (message.kind == MidiMessage::Kind::NoteOff)
        message.velocity = 0;
    return message;
}
