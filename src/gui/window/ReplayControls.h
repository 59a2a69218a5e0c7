#pragma once
// PLAY, PAUSE, RESET and the play-interval list. The buttons only report the user's choice;
// the window decides with the engine and then shows the state with SetPlaying.

#include <QWidget>

class QComboBox;
class QPushButton;

namespace qm::gui {

// "0 second", "1 seconds", "2 seconds": the position is the interval in seconds.
inline constexpr int kPlayIntervalChoices = 3;

class ReplayControls : public QWidget {
    Q_OBJECT

public:
    explicit ReplayControls(QWidget* parent = nullptr);

    // Playing: PAUSE usable, PLAY not; paused: the other way round. Without Activate(true)
    // both stay disabled.
    void SetPlaying(bool playing);
    bool Playing() const { return playing_; }
    // Whether PLAY and PAUSE take part at all (off at start and during exit).
    void SetActive(bool active);
    void SetResetEnabled(bool enabled);
    void SetPlayIntervalEnabled(bool enabled);
    // Shows a play interval (0 to 2 seconds) without emitting PlayIntervalChosen.
    void ShowPlayInterval(int seconds);
    int PlayInterval() const;

    QPushButton* PlayButton() const { return play_; }
    QPushButton* PauseButton() const { return pause_; }
    QPushButton* ResetButton() const { return reset_; }
    QComboBox* PlayIntervalList() const { return interval_; }

signals:
    void PlayClicked();
    void PauseClicked();
    void ResetClicked();
    void PlayIntervalChosen(int seconds);

private:
    void ShowButtons();

    QPushButton* play_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* reset_ = nullptr;
    QComboBox* interval_ = nullptr;
    bool playing_ = false;
    bool active_ = false;
};

}  // namespace qm::gui
