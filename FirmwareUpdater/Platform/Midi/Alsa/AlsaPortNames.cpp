/*
 * Turns the sequencer's raw port list into the program's named input and output lists.
 * NameSeqPorts sorts ports by client and then port, skips client 0 and the process's own client,
 * and numbers each client's ports separately per direction, with IsInputCapable and
 * IsOutputCapable choosing the list.
 */
#include "Platform/Midi/Alsa/AlsaPortNames.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <map>

namespace Platform::Midi {

namespace {

// A port qualifies only with both bits: the direction itself and subscription to it.
constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

std::string Numbered(const char* kind, int k, const std::string& client)
{
    // Example: k = 1 gives "Tolvar", k = 2 gives "MIDIIN2 (Tolvar)".
    return k == 1 ? client : kind + std::to_string(k) + " (" + client + ")";
}

} // namespace

bool IsInputCapable(unsigned capability)
{
    // Ports flagged NO_EXPORT stay out even when readable.
    return (capability & kReadable) == kReadable && !(capability & SND_SEQ_PORT_CAP_NO_EXPORT);
}

bool IsOutputCapable(unsigned capability)
{
    return (capability & kWritable) == kWritable && !(capability & SND_SEQ_PORT_CAP_NO_EXPORT);
}

SeqPortNames NameSeqPorts(std::vector<SeqPortInfo> ports, int self)
{
    std::sort(ports.begin(), ports.end(), [](const SeqPortInfo& a, const SeqPortInfo& b) {
        return a.client != b.client ? a.client < b.client : a.port < b.port;
    });
    SeqPortNames names;
    std::map<std::string, int> clientsOfName;
    int client = -1;
    std::string clientName;
    int inputs = 0;
    int outputs = 0;
    for (const SeqPortInfo& info : ports) {
        if (info.client == 0 || info.client == self)
            continue;
        if (info.client != client) {
            client = info.client;
            // The second client named "Tolvar" becomes "2- Tolvar".
            const int n = ++clientsOfName[info.clientName];
            clientName = n == 1 ? info.clientName : std::to_string(n) + "- " + info.clientName;
            // Port numbers restart for each client.
            inputs = outputs = 0;
        }
        if (IsInputCapable(info.capability))
            names.inputs.push_back({Numbered("MIDIIN", ++inputs, clientName), info.client, info.port, info.clientName, info.card});
        if (IsOutputCapable(info.capability))
            names.outputs.push_back({Numbered("MIDIOUT", ++outputs, clientName), info.client, info.port, info.clientName, info.card});
    }
    return names;
}

}
