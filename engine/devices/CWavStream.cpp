/*
 * Streams one WAV file at a time through a process-wide instance that The returns. Start opens the
 * RIFF file, checks its format chunk with ReadFormat, makes a looping DirectSound buffer of
 * kRingSeconds seconds, fills all of it and plays. Update, called each frame, adds up how far the
 * play cursor moved, stops once every data byte has played, and otherwise lets Refill write the
 * one-second slice the cursor has just left, through Fill. Stop releases the buffer and closes the
 * file; Start calls it first, so a new stream ends the old one. Refuse prints each refusal once
 * per name.
 */
#include "engine/devices/CWavStream.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "core/output/ZOutput.h"
#include "engine/devices/CSoundSample.h"
#include "engine/devices/GSoundSystem.h"

namespace {
const DWORD kRingSeconds = 3;

// The format must hold exactly one %s; text past 511 characters is cut off.
std::string Formatted(const char* format, const char* name)
{
    char text[512];
    std::snprintf(text, sizeof text, format, name);
    return text;
}

bool Exists(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0;
}
} // namespace

void CWavStream::Refuse(const char* name, const std::string& message)
{
    // insert reports true only for a name not yet in Refused, so repeated attempts on the same
    // file print nothing more.
    if (Refused.insert(name).second)
        OutputDebugStringA(message.c_str());
}

CWavStream& CWavStream::The()
{
    // A function-local static: built on first use and destroyed at exit, when its destructor stops
    // playback.
    static CWavStream stream;
    return stream;
}

CWavStream::~CWavStream() { Stop(); }

void CWavStream::Stop()
{
    // With no buffer this does nothing to DirectSound, so Start and the destructor can call Stop
    // when nothing plays.
    if (pBuffer) {
        pBuffer->Stop();
        pBuffer->Release();
        pBuffer = nullptr;
    }
    File.Close();
}

// The format chunk: PCM of 8 or 16 bits in one or two channels, with consistent block and
// byte-rate fields (the ring's size follows from them). An extensible format whose sub-format
// is PCM is played as PCM; anything else is refused.
bool CWavStream::ReadFormat(const char* name)
{
    ZRIFFCKINFO* chunk = File.Descend(CZRiffFile::MakeFourCC("fmt "), 0, true);
    if (!chunk) {
        Refuse(name, Formatted("\nError: Cannot Cannot find format chunk: %s\n", name) +
                         "(the file has no format chunk within its RIFF data, or it runs past the end of the file)\n");
        return false;
    }
    if (chunk->size < 16) {
        Refuse(name,
               Formatted("\nError: Not a big enuf wave format chunk (we expect a WAVEFORMATEX at least): %s\n", name));
        return false;
    }
    // The chunk's record goes with the Ascend: its size is kept first.
    const unsigned long size = chunk->size;
    // 40 bytes covers WAVEFORMATEXTENSIBLE; zero-filled so a shorter chunk leaves the unread
    // fields 0. The sub-format GUID starts at offset 24, and its first two bytes hold the format
    // code, 1 being PCM.
    BYTE raw[40] = {};
    File.Read(raw, size < sizeof raw ? size : sizeof raw, false);
    File.Ascend();
    std::memcpy(&Format, raw, sizeof Format);
    // Only plain PCM reaches DirectSound, which then expects no extra format bytes.
    Format.cbSize = 0;
    if (Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && size >= 40 && raw[24] == 1 && raw[25] == 0)
        Format.wFormatTag = WAVE_FORMAT_PCM;
    const bool pcm = Format.wFormatTag == WAVE_FORMAT_PCM && (Format.nChannels == 1 || Format.nChannels == 2) &&
                     (Format.wBitsPerSample == 8 || Format.wBitsPerSample == 16);
    // 16-bit stereo at 44100 Hz passes only with nBlockAlign 4 and nAvgBytesPerSec 176400.
    const bool consistent = pcm && Format.nBlockAlign == Format.nChannels * Format.wBitsPerSample / 8 &&
                            Format.nSamplesPerSec >= DSBFREQUENCY_MIN && Format.nSamplesPerSec <= DSBFREQUENCY_MAX &&
                            Format.nAvgBytesPerSec == Format.nSamplesPerSec * Format.nBlockAlign;
    if (!consistent) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "\nError: %s: unsupported wave format (tag %u, %u channels, %u bits, %lu Hz, %lu bytes/s); "
                      "8- and 16-bit PCM in one or two channels plays\n",
                      name, unsigned(Format.wFormatTag), unsigned(Format.nChannels), unsigned(Format.wBitsPerSample),
                      static_cast<unsigned long>(Format.nSamplesPerSec),
                      static_cast<unsigned long>(Format.nAvgBytesPerSec));
        Refuse(name, text);
        return false;
    }
    return true;
}

bool CWavStream::Start(const char* fileName, const CVoice& voice, const char* shownName)
{
    Stop();
    IDirectSound8* directSound = CSoundSample::GetDirectSound();
    if (!directSound || !fileName)
        return false;
    const char* name = shownName ? shownName : fileName;
    if (!File.Open(fileName, CZRiffFile::MakeFourCC("WAVE"))) {
        Refuse(name, Formatted(Exists(fileName) ? "\nError: Cannot stream %s: it is not a WAV file, or its RIFF "
                                                  "header states more data than the file holds\n"
                                                : "\nError: Cannot stream %s: there is no such file in the data "
                                                  "folder\n",
                               name));
        return false;
    }
    if (!ReadFormat(name)) {
        File.Close();
        return false;
    }

    // RefillSize is one second of bytes and the ring exactly three refills: 22050 Hz mono 8-bit
    // gives 22050 and 66150. A whole number of refills lets WritePos land back on 0 after the
    // third.
    RefillSize = Format.nAvgBytesPerSec;
    BufferSize = kRingSeconds * RefillSize;
    DSBUFFERDESC desc = {sizeof desc,
                         DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE |
                             DSBCAPS_GETCURRENTPOSITION2,
                         BufferSize,
                         0,
                         &Format,
                         {}};
    if (FAILED(directSound->CreateSoundBuffer(&desc, &pBuffer, nullptr))) {
        pBuffer = nullptr;
        File.Close();
        return false;
    }

    // Descended after the format chunk has been left with Ascend, so the search starts again
    // inside the WAVE data.
    ZRIFFCKINFO* data = File.Descend(CZRiffFile::MakeFourCC("data"), 0, true);
    if (!data) {
        Refuse(name, Formatted("\nError: Cannot find data chunk: %s\n", name) +
                         "(the file has no data chunk, or its data chunk states more bytes than the file holds)\n");
        Stop();
        return false;
    }
    // Rounded down to whole sample frames: 1001 bytes with nBlockAlign 4 give 1000.
    DataSize = data->size - data->size % Format.nBlockAlign;
    DataRead = 0;
    Played = 0;
    void* block = nullptr;
    DWORD bytes = 0;
    // The whole ring is filled before play starts: the first three seconds, or all the data
    // followed by silence.
    if (FAILED(pBuffer->Lock(0, BufferSize, &block, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        vbail("\nError: DSound lock failed\n");
    Fill(static_cast<BYTE*>(block), bytes);
    pBuffer->Unlock(block, bytes, nullptr, 0);

    CSoundSample::SendVoiceValues(pBuffer, voice, Format.nSamplesPerSec);
    pBuffer->SetCurrentPosition(0);
    pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    WritePos = 0;
    LastPlayPos = 0;
    return true;
}

void CWavStream::Fill(BYTE* block, DWORD bytes)
{
    // Capped at the data still unread, so nothing past the data chunk is read into the ring.
    DWORD wanted = DataSize - DataRead < bytes ? DataSize - DataRead : bytes;
    DWORD got = 0;
    if (wanted > 0) {
        unsigned long before = File.Tell();
        File.Read(block, wanted, false);
        // The byte count comes from the file position, since the read's own result is not used; it
        // is capped at what was asked for.
        got = File.Tell() - before;
        if (got > wanted)
            got = wanted;
    }
    DataRead += got;
    if (got < wanted)
        DataSize = DataRead; // the file ended early: what was read is all there is
    // Silence is 0x80 for unsigned 8-bit PCM and 0 for signed 16-bit.
    std::memset(block + got, Format.wBitsPerSample == 8 ? 0x80 : 0, bytes - got);
}

bool CWavStream::Update()
{
    if (!pBuffer)
        return false;
    DWORD play = 0;
    if (FAILED(pBuffer->GetCurrentPosition(&play, nullptr)))
        return false;
    // Distance moved modulo the ring: BufferSize 300, LastPlayPos 280 and play 20 add 40. Update
    // must run at least once per lap for this count to cover the whole lap.
    Played += (play + BufferSize - LastPlayPos) % BufferSize;
    LastPlayPos = play;
    // Once the cursor has covered all the data, the silence after it is not played through.
    if (Played >= DataSize) {
        Stop();
        return false;
    }
    // With slices R long and a 3R ring: WritePos 0 is due once play passes R, and slice 0 is
    // rewritten; WritePos R is due past 2R; WritePos 2R is due once play wraps below 2R. The slice
    // written is always the one the cursor has just left.
    const bool due = play > WritePos + RefillSize || (WritePos == BufferSize - RefillSize && play < WritePos);
    if (!due)
        return true;
    return Refill();
}

bool CWavStream::Refill()
{
    void* block = nullptr;
    DWORD bytes = 0;
    HRESULT result = pBuffer->Lock(WritePos, RefillSize, &block, &bytes, nullptr, nullptr, 0);
    // A lost buffer is restored and locked once more; a second failure skips this refill until the
    // next Update.
    if (result == DSERR_BUFFERLOST) {
        pBuffer->Restore();
        result = pBuffer->Lock(WritePos, RefillSize, &block, &bytes, nullptr, nullptr, 0);
    }
    if (FAILED(result))
        return false;
    // WritePos moves ahead before the fill; after the third slice it wraps to 0.
    WritePos += RefillSize;
    if (WritePos >= BufferSize)
        WritePos = 0;
    Fill(static_cast<BYTE*>(block), bytes);
    return SUCCEEDED(pBuffer->Unlock(block, bytes, nullptr, 0));
}
