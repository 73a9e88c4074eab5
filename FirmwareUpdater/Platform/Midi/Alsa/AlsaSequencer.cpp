// The sequencer interface over alsa-lib: each call is the library's own, with its result.
#include "Platform/Midi/Alsa/Sequencer.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <mutex>

namespace Platform::Midi {

namespace {

// alsa-lib prints every failure itself; the backend says what matters in its own words.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The most input the kernel keeps for a client (ten times its default) before it drops events:
// the keyboard's answers are small, but other traffic may come in while the reading thread is busy.
constexpr std::size_t kInputPool = 2000;

// Every process whose open files (as far as this user may look) include `path`.
std::vector<std::string> FindRawMidiHolders(const std::string& path)
{
    std::vector<std::string> holders;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return holders;
    const std::string self = std::to_string(::getpid());
    while (const dirent* process = ::readdir(processes)) {
        const std::string pid = process->d_name;
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])) || pid == self)
            continue;
        const std::string fdFolder = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (!fds)
            continue;
        bool holds = false;
        while (const dirent* fd = ::readdir(fds)) {
            char target[256];
            const ssize_t length = ::readlink((fdFolder + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (length > 0 && path == std::string(target, static_cast<std::size_t>(length))) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (!holds)
            continue;
        std::string name;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::getline(comm, name);
        holders.push_back((name.empty() ? std::string("?") : name) + " (pid " + pid + ")");
    }
    ::closedir(processes);
    return holders;
}

snd_seq_addr_t Addr(SeqAddress address)
{
    return {static_cast<unsigned char>(address.client), static_cast<unsigned char>(address.port)};
}

class AlsaSequencer final : public Sequencer {
public:
    explicit AlsaSequencer(snd_seq_t* seq) : mSeq(seq) {}
    ~AlsaSequencer() override { snd_seq_close(mSeq); }

    int ClientId() override { return snd_seq_client_id(mSeq); }

    int CreatePort(const char* name, unsigned capability, unsigned type) override
    {
        return snd_seq_create_simple_port(mSeq, name, capability, type);
    }

    std::vector<SeqPortInfo> Ports() override
    {
        std::vector<SeqPortInfo> ports;
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(mSeq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            const int card = snd_seq_client_info_get_card(client);
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(mSeq, port) >= 0)
                ports.push_back({id, snd_seq_port_info_get_port(port), snd_seq_client_info_get_name(client),
                                 snd_seq_port_info_get_capability(port), card < 0 ? -1 : card});
        }
        return ports;
    }

    int ClientName(int id, std::string& name) override
    {
        snd_seq_client_info_t* client;
        snd_seq_client_info_alloca(&client);
        const int result = snd_seq_get_any_client_info(mSeq, id, client);
        if (result == 0)
            name = snd_seq_client_info_get_name(client);
        return result;
    }

    bool PortExists(SeqAddress address) override
    {
        snd_seq_port_info_t* port;
        snd_seq_port_info_alloca(&port);
        return snd_seq_get_any_port_info(mSeq, address.client, address.port, port) == 0;
    }

    int ConnectFrom(int ownPort, SeqAddress source) override
    {
        return snd_seq_connect_from(mSeq, ownPort, source.client, source.port);
    }
    int DisconnectFrom(int ownPort, SeqAddress source) override
    {
        return snd_seq_disconnect_from(mSeq, ownPort, source.client, source.port);
    }
    int ConnectTo(int ownPort, SeqAddress dest) override
    {
        return snd_seq_connect_to(mSeq, ownPort, dest.client, dest.port);
    }
    int DisconnectTo(int ownPort, SeqAddress dest) override
    {
        return snd_seq_disconnect_to(mSeq, ownPort, dest.client, dest.port);
    }

    bool IsSubscribed(SeqAddress sender, SeqAddress dest) override
    {
        snd_seq_port_subscribe_t* subscription;
        snd_seq_port_subscribe_alloca(&subscription);
        const snd_seq_addr_t from = Addr(sender);
        const snd_seq_addr_t to = Addr(dest);
        snd_seq_port_subscribe_set_sender(subscription, &from);
        snd_seq_port_subscribe_set_dest(subscription, &to);
        return snd_seq_get_port_subscription(mSeq, subscription) == 0;
    }

    std::vector<SeqAddress> Writers(SeqAddress port) override
    {
        std::vector<SeqAddress> writers;
        snd_seq_query_subscribe_t* query;
        snd_seq_query_subscribe_alloca(&query);
        const snd_seq_addr_t root = Addr(port);
        snd_seq_query_subscribe_set_root(query, &root);
        snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_WRITE);
        snd_seq_query_subscribe_set_index(query, 0);
        while (snd_seq_query_port_subscribers(mSeq, query) >= 0) {
            const snd_seq_addr_t* writer = snd_seq_query_subscribe_get_addr(query);
            writers.push_back({writer->client, writer->port});
            snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
        }
        return writers;
    }

    int OutputDirect(snd_seq_event_t& event) override { return snd_seq_event_output_direct(mSeq, &event); }

    std::vector<pollfd> PollDescriptors() override
    {
        std::vector<pollfd> fds(static_cast<std::size_t>(snd_seq_poll_descriptors_count(mSeq, POLLIN)));
        const int filled = snd_seq_poll_descriptors(mSeq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        fds.resize(static_cast<std::size_t>(filled < 0 ? 0 : filled));
        return fds;
    }

    int EventInput(snd_seq_event_t*& event) override { return snd_seq_event_input(mSeq, &event); }
    int EventInputPending() override { return snd_seq_event_input_pending(mSeq, 0); }

    std::vector<std::string> RawMidiHolders(int card, int device) override
    {
        return FindRawMidiHolders("/dev/snd/midiC" + std::to_string(card) + "D" + std::to_string(device));
    }

private:
    snd_seq_t* mSeq;
};

} // namespace

std::unique_ptr<Sequencer> OpenAlsaSequencer(const char* clientName, int& error)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
    snd_seq_t* seq = nullptr;
    error = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    if (error < 0)
        return nullptr;
    snd_seq_set_client_name(seq, clientName);
    snd_seq_set_client_pool_input(seq, kInputPool);
    // The kernel hands over an event only whole. The library's default buffer takes about 14 KB,
    // while any program on the machine may send the input port a SysEx as large as the pool: one
    // that does not fit would be refused at every read, with all input behind it. Room for the
    // whole pool takes any event the kernel can hold for us.
    snd_seq_set_input_buffer_size(seq, (kInputPool + 1) * sizeof(snd_seq_event_t));
    return std::make_unique<AlsaSequencer>(seq);
}

}
