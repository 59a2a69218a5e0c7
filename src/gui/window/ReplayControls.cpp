/*
 * Builds the replay bar: PLAY, PAUSE and RESET buttons above a row with a labelled list of play
 * intervals. It passes their clicks and the list choice on as the widget's own signals.
 * ShowButtons derives the enabled state of PLAY and PAUSE from two flags, active_ and playing_, so
 * SetActive and SetPlaying each store their flag and then recompute both buttons. RESET and the
 * list are switched directly by their own setters. The list index doubles as the interval in
 * seconds, which PlayInterval reads back.
 */
#include "gui/window/ReplayControls.h"

#include "gui/window/WindowStyle.h"
#include "gui/window/WindowTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qm::gui {

using namespace window_text;

namespace {

QPushButton* ReplayButton(const char* text, const char* tip, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* button = new QPushButton(parent->style()->standardIcon(icon), QString::fromLatin1(text), parent);
    button->setToolTip(QString::fromLatin1(tip));
    // Not auto-default, so the button does not become a dialog's default button when it gets
    // focus, and Enter does not press it.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

ReplayControls::ReplayControls(QWidget* parent) : QWidget(parent)
{
    play_ = ReplayButton(kPlayText, kPlayTip, QStyle::SP_MediaPlay, this);
    pause_ = ReplayButton(kPauseText, kPauseTip, QStyle::SP_MediaPause, this);
    reset_ = ReplayButton(kResetText, kResetTip, QStyle::SP_MediaSkipForward, this);
    interval_ = new QComboBox(this);
    // The item order carries meaning: index i stands for i seconds, which PlayInterval and
    // ShowPlayInterval rely on, and the item count matches kPlayIntervalChoices.
    interval_->addItems({QStringLiteral("0 second"), QStringLiteral("1 seconds"), QStringLiteral("2 seconds")});

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(play_);
    buttons->addWidget(pause_);
    buttons->addWidget(reset_);
    auto* intervalRow = new QHBoxLayout;
    auto* intervalLabel = PlainLabel(QString::fromLatin1(kPlayIntervalLabel), this);
    intervalLabel->setBuddy(interval_);
    intervalRow->addWidget(intervalLabel);
    intervalRow->addWidget(interval_);
    intervalRow->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(buttons);
    column->addLayout(intervalRow);

    connect(play_, &QPushButton::clicked, this, &ReplayControls::PlayClicked);
    connect(pause_, &QPushButton::clicked, this, &ReplayControls::PauseClicked);
    connect(reset_, &QPushButton::clicked, this, &ReplayControls::ResetClicked);
    // activated fires only on a user choice, not on setCurrentIndex, which keeps ShowPlayInterval
    // silent; the chosen index is passed on as the seconds.
    connect(interval_, &QComboBox::activated, this, &ReplayControls::PlayIntervalChosen);
    // Both start disabled until the window enables them; ShowButtons then disables PLAY and PAUSE
    // too, since active_ starts false.
    reset_->setEnabled(false);
    interval_->setEnabled(false);
    ShowButtons();
}

void ReplayControls::SetPlaying(bool playing)
{
    playing_ = playing;
    ShowButtons();
}

void ReplayControls::SetActive(bool active)
{
    active_ = active;
    ShowButtons();
}

void ReplayControls::ShowButtons()
{
    play_->setEnabled(active_ && !playing_);
    pause_->setEnabled(active_ && playing_);
}

void ReplayControls::SetResetEnabled(bool enabled) { reset_->setEnabled(enabled); }

void ReplayControls::SetPlayIntervalEnabled(bool enabled) { interval_->setEnabled(enabled); }

void ReplayControls::ShowPlayInterval(int seconds)
{
    // Clamps to the list's range: -3 gives index 0 (0 s), 7 gives index 2 (2 s), and 1 stays 1.
    interval_->setCurrentIndex(seconds < 0 ? 0 : seconds >= kPlayIntervalChoices ? kPlayIntervalChoices - 1 : seconds);
}

int ReplayControls::PlayInterval() const { return interval_->currentIndex(); }

}  // namespace qm::gui
