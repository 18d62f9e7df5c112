#include "sound_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

void SoundPlayer::chooseBackend()
{
    // Qt 6.4's FFmpeg backend crashes when it plays without an output device.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

SoundPlayer::SoundPlayer(QObject *parent) : QObject(parent)
{
    chooseBackend();
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &SoundPlayer::refreshDevices);
    m_output = new QAudioOutput(this);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { m_error = text; });
    refreshDevices();
    setVolume(1.0);
}

SoundPlayer::~SoundPlayer()
{
    m_player->stop();
}

void SoundPlayer::refreshDevices()
{
    m_hasDevice = !QMediaDevices::audioOutputs().isEmpty();
    if (m_hasDevice) {
        m_output->setDevice(QMediaDevices::defaultAudioOutput());
        m_toldSilent = false; // a device that goes again is told again
    } else {
        m_player->stop();
    }
}

void SoundPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    m_output->setVolume(float(m_volume));
}

bool SoundPlayer::play(const QString &fileName)
{
    stop();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    if (!m_hasDevice) {
        if (!m_toldSilent) {
            m_toldSilent = true;
            const QString text = QStringLiteral("No sound output device: sounds are not played.");
            std::fprintf(stderr, "%s\n", qPrintable(text));
            emit silent(text);
        }
        return false;
    }
    m_error.clear();
    // The same source set again is ignored by the player, which then may not start it over:
    // every play opens the file anew.
    m_player->setSource(QUrl());
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    m_player->play();
    return true;
}

void SoundPlayer::stop()
{
    m_player->stop();
}

bool SoundPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}
