// Writes the three interface sounds as RIFF WAVE files: PCM, one channel, 22050
// samples per second, 8 bits. Usage: kitrack_wavegen <output folder>
//
//   SWITCH_ID_STRING.wav   a short metallic click          1307 sample bytes
//   SHOTTY_ID_STRING.wav   a shotgun's pump, back and forth 12911 sample bytes
//   BANG_ID_STRING.wav     a gunshot with its echo          41087 sample bytes
//
// The sounds are synthesised from noise and decaying tones with a fixed seed, so every
// build writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

class Noise {
public:
    explicit Noise(std::uint32_t seed) : m_state(seed) {}
    double next()  // -1 .. 1
    {
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 23) - 1.0;
    }

private:
    std::uint32_t m_state;
};

// A one-pole low pass: smooths noise into a duller rush.
struct LowPass {
    double a, y = 0;
    explicit LowPass(double cutoff) : a(1.0 - std::exp(-2.0 * kPi * cutoff / kRate)) {}
    double operator()(double x) { return y += a * (x - y); }
};

double envelope(double t, double attack, double decay)
{
    if (t < 0)
        return 0;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

std::vector<double> switchClick()
{
    std::vector<double> s(1307);
    Noise noise(11);
    LowPass body(6000);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (double at : {0.0, 0.024}) {
            const double e = envelope(t - at, 0.0004, 0.0045) * (at > 0 ? 0.55 : 1.0);
            v += e * (0.6 * body(noise.next()) + 0.5 * std::sin(2 * kPi * 3150 * (t - at)) +
                      0.3 * std::sin(2 * kPi * 1870 * (t - at)));
        }
        s[i] = v * 0.9 * std::min(1.0, (s.size() - i) / 60.0);  // no click at the cut
    }
    return s;
}

// One mechanical clack: a burst of filtered noise over a short low knock.
double clack(double t, Noise &noise, LowPass &lp, double pitch)
{
    const double e = envelope(t, 0.0008, 0.028);
    if (e <= 0)
        return 0;
    return e * (0.75 * lp(noise.next()) + 0.45 * std::sin(2 * kPi * pitch * t) * std::exp(-t / 0.05) +
                0.25 * std::sin(2 * kPi * 2400 * t) * std::exp(-t / 0.01));
}

std::vector<double> shotgunPump()
{
    std::vector<double> s(12911);
    Noise noise(23);
    LowPass lpBack(3500), lpFore(4200), slide(900);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        double v = clack(t - 0.015, noise, lpBack, 180) + 1.1 * clack(t - 0.30, noise, lpFore, 150);
        // The fore-end sliding between the two stops.
        if (t > 0.05 && t < 0.29)
            v += 0.12 * slide(noise.next()) * std::sin(kPi * (t - 0.05) / 0.24);
        s[i] = v * std::min(1.0, (s.size() - i) / 200.0);
    }
    return s;
}

std::vector<double> bang()
{
    std::vector<double> s(41087);
    Noise noise(37);
    LowPass crack(7000), rumble(500), tail(1500);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double blast = envelope(t, 0.0005, 0.018) * crack(noise.next());
        const double boom = envelope(t, 0.002, 0.16) * std::sin(2 * kPi * (55 + 40 * std::exp(-t / 0.05)) * t);
        const double roll = envelope(t, 0.01, 0.45) * rumble(noise.next()) * 2.2;
        const double echo = envelope(t - 0.23, 0.02, 0.35) * tail(noise.next()) * 0.6;
        s[i] = (1.1 * blast + 0.8 * boom + 0.5 * roll + echo) * std::min(1.0, (s.size() - i) / 2000.0);
    }
    return s;
}

void put16(std::string &out, unsigned v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
void put32(std::string &out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A WAVE image of the samples (clipped to -1..1), with an INFO list naming the maker
// when `withInfo` is set.
std::string waveImage(const std::vector<double> &samples, bool withInfo)
{
    std::string data;
    data.reserve(samples.size());
    for (double v : samples)
        data += char(std::clamp(int(std::lround(128.0 + 127.0 * std::clamp(v, -1.0, 1.0))), 0, 255));

    std::string info;
    if (withInfo) {
        std::string software = "VTM Kitrack sound generator";
        software.resize(36, '\0');
        info = "LIST";
        put32(info, 4 + 8 + std::uint32_t(software.size()));
        info += "INFO";
        info += "ISFT";
        put32(info, std::uint32_t(software.size()));
        info += software;
    }

    std::string body = "WAVE";
    body += "fmt ";
    put32(body, 16);
    put16(body, 1);          // PCM
    put16(body, 1);          // one channel
    put32(body, kRate);      // samples per second
    put32(body, kRate);      // bytes per second
    put16(body, 1);          // block align
    put16(body, 8);          // bits per sample
    body += "data";
    put32(body, std::uint32_t(data.size()));
    body += data;
    if (data.size() % 2)
        body += char(0x80);  // chunks keep an even length
    body += info;

    std::string out = "RIFF";
    put32(out, std::uint32_t(body.size()));
    return out + body;
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const bool ok = writeFile(dir + "SWITCH_ID_STRING.wav", waveImage(switchClick(), true)) &&
                    writeFile(dir + "SHOTTY_ID_STRING.wav", waveImage(shotgunPump(), true)) &&
                    writeFile(dir + "BANG_ID_STRING.wav", waveImage(bang(), false));
    if (!ok) {
        std::perror("kitrack_wavegen");
        return 1;
    }
    return 0;
}
