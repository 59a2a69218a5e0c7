/*
 * Maps a ConnectionProfile to and from plain form values, where the firewall and protocol are
 * combo-box positions, and works out the captions the credential fields need.
 * ConnectionFieldsPanel lays the form out as captions above fields, with a tall Connect button. It
 * reports the user's choices through signals. The quiet_ flag silences those signals and the
 * change handlers while the panel fills itself. Choosing a firewall or protocol relabels the login
 * fields, choosing telnet also resets the port and shows a warning that can be silenced, and
 * leaving a password field checks the length of its text.
 */
#include "gui/window/ConnectionFields.h"

#include "gui/widgets/MessageBox.h"
#include "gui/window/WindowStyle.h"
#include "gui/window/WindowTexts.h"
#include "support/Numbers.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qm::gui {

using namespace window_text;

namespace {

QString Latin1(const char* text) { return QString::fromLatin1(text); }

// Any position other than the telnet one gets the SSH captions.
void SetLoginLabelsFor(ConnectionFieldLabels& labels, int protocol)
{
    const bool telnet = protocol == kProtocolPositionTelnet;
    labels.login = Latin1(telnet ? kTelnetLoginLabel : kSshLoginLabel);
    labels.password = Latin1(telnet ? kTelnetPasswordLabel : kSshPasswordLabel);
}

}  // namespace

ConnectionFieldLabels LabelsAfterFirewallChange(int firewall, int protocol)
{
    ConnectionFieldLabels labels;
    // A FortiGate gets SSH captions whatever the protocol, and its enable fields are switched off.
    if (firewall == kFirewallPositionFortiGate) {
        labels.login = Latin1(kSshLoginLabel);
        labels.password = Latin1(kSshPasswordLabel);
        labels.enableUser = Latin1(kInactiveLabel);
        labels.enablePassword = Latin1(kInactiveLabel);
        labels.enableFieldsActive = false;
    } else {
        SetLoginLabelsFor(labels, protocol);
        labels.enableUser = Latin1(kEnableUsernameLabel);
        labels.enablePassword = Latin1(kEnablePasswordLabel);
        labels.enableFieldsActive = true;
    }
    return labels;
}

// The labels arrive by value and only login and password change, so the enable captions and their
// active state carry over as they were.
ConnectionFieldLabels LabelsAfterProtocolChange(ConnectionFieldLabels labels, int protocol)
{
    // Both protocols relabel for either firewall type, so the labels never name the other
    // protocol after a protocol change.
    SetLoginLabelsFor(labels, protocol);
    return labels;
}

const std::vector<RecordIntervalChoice>& RecordIntervalChoices()
{
    // Built once, on the first call. The list order fixes the combo positions, and the seconds
    // become each item's data.
    static const std::vector<RecordIntervalChoice> choices{
        {"1 second", 1},   {"5 seconds", 5},   {"10 seconds", 10}, {"15 seconds", 15},
        {"30 seconds", 30}, {"1 minute", 60},  {"5 minutes", 300}, {"10 minutes", 600},
    };
    return choices;
}

ConnectionFieldValues FieldValuesOf(const ConnectionProfile& profile)
{
    ConnectionFieldValues values;
    // These are combo positions, not the profile's firewall or protocol constants.
    values.firewall = profile.IsFortiGate() ? kFirewallPositionFortiGate : kFirewallPositionAsaPix;
    values.protocol = profile.IsTelnet() ? kProtocolPositionTelnet : kProtocolPositionSsh;
    values.address = QString::fromStdString(profile.address);
    values.port = QString::fromStdString(profile.portText);
    values.login = QString::fromStdString(profile.loginName);
    values.password = QString::fromStdString(profile.loginPassword);
    values.enableUser = QString::fromStdString(profile.enableUserName);
    values.enablePassword = QString::fromStdString(profile.enablePassword);
    values.recordInterval = profile.recordInterval;
    return values;
}

bool ApplyConnectionFields(const ConnectionFieldValues& values, ConnectionProfile& profile)
{
    // Any position other than telnet is stored as SSH.
    profile.protocol = values.protocol == kProtocolPositionTelnet ? kProtocolTelnet : kProtocolSsh;
    profile.portText = values.port.toStdString();
    // The port text is kept as typed, and the number is taken from its leading digits by
    // LeadingInt32.
    profile.port = LeadingInt32(profile.portText);
    profile.firewallType = values.firewall == kFirewallPositionFortiGate ? kFirewallFortiGate : kFirewallAsaPix;
    const std::string address = values.address.toStdString();
    // The address is compared before it is overwritten, and the return value tells whether it
    // changed.
    const bool addressChanged = address != profile.address;
    profile.address = address;
    profile.loginName = values.login.toStdString();
    profile.loginPassword = values.password.toStdString();
    // This is tested after firewallType was set above, so switching to FortiGate clears any stored
    // enable credentials.
    if (profile.IsFortiGate()) {
        profile.enableUserName.clear();
        profile.enablePassword.clear();
    } else {
        profile.enableUserName = values.enableUser.toStdString();
        profile.enablePassword = values.enablePassword.toStdString();
    }
    profile.recordInterval = values.recordInterval;
    return addressChanged;
}

ConnectionFieldsPanel::ConnectionFieldsPanel(MessageService& messages, QWidget* parent)
    : QWidget(parent), messages_(messages)
{
    // The controls must exist before SetProfileNames and SetValues fill them with the
    // quick-connect entry and default values.
    BuildControls();
    SetProfileNames({});
    SetValues(ConnectionFieldValues{});
}

void ConnectionFieldsPanel::BuildControls()
{
    profileList_ = new QComboBox(this);
    profileList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    profileList_->setMinimumContentsLength(14);
    firewallList_ = new QComboBox(this);
    firewallList_->addItems({Latin1(kFirewallAsaPixEntry), Latin1(kFirewallFortiGateEntry)});
    protocolList_ = new QComboBox(this);
    protocolList_->addItems({Latin1(kProtocolSshEntry), Latin1(kProtocolTelnetEntry)});
    addressField_ = new QLineEdit(this);
    addressField_->setMinimumWidth(140);
    portField_ = new QLineEdit(this);
    portField_->setMaximumWidth(70);
    loginField_ = new QLineEdit(this);
    passwordField_ = new QLineEdit(this);
    passwordField_->setEchoMode(QLineEdit::Password);
    enableUserField_ = new QLineEdit(this);
    enablePasswordField_ = new QLineEdit(this);
    enablePasswordField_->setEchoMode(QLineEdit::Password);
    recordIntervalList_ = new QComboBox(this);
    for (const RecordIntervalChoice& choice : RecordIntervalChoices())
        recordIntervalList_->addItem(Latin1(choice.text), choice.seconds);
    connectButton_ = new QPushButton(Latin1(kConnectText), this);
    connectButton_->setToolTip(Latin1(kConnectTip));
    UseStatusTextColour(*connectButton_);
    QFont bold = connectButton_->font();
    bold.setBold(true);
    connectButton_->setFont(bold);

    // These four captions are kept as members because firewall and protocol changes rewrite them;
    // the other captions never change.
    loginLabel_ = PlainLabel(Latin1(kSshLoginLabel), this);
    passwordLabel_ = PlainLabel(Latin1(kSshPasswordLabel), this);
    enableUserLabel_ = PlainLabel(Latin1(kEnableUsernameLabel), this);
    enablePasswordLabel_ = PlainLabel(Latin1(kEnablePasswordLabel), this);

    // Captions above their fields, two rows of fields.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    // place sets a caption in row and its field in row + 1, and the buddy lets the caption's
    // mnemonic move focus to the field.
    const auto place = [grid](int row, int column, QLabel* label, QWidget* field) {
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row + 1, column);
    };
    place(0, 0, PlainLabel(Latin1(kConnectionProfileLabel), this), profileList_);
    place(0, 1, PlainLabel(Latin1(kFirewallLabel), this), firewallList_);
    place(0, 2, PlainLabel(Latin1(kProtocolLabel), this), protocolList_);
    place(0, 3, PlainLabel(Latin1(kAddressLabel), this), addressField_);
    place(0, 4, PlainLabel(Latin1(kPortLabel), this), portField_);
    place(2, 0, loginLabel_, loginField_);
    place(2, 1, passwordLabel_, passwordField_);
    place(2, 2, enableUserLabel_, enableUserField_);
    place(2, 3, enablePasswordLabel_, enablePasswordField_);
    place(2, 4, PlainLabel(Latin1(kRecordIntervalLabel), this), recordIntervalList_);
    // The Connect button covers rows 1 to 3 of column 5, beside both rows of fields.
    grid->addWidget(connectButton_, 1, 5, 3, 1);
    connectButton_->setMinimumSize(110, 48);
    connectButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    grid->setColumnStretch(3, 2);
    for (int column : {0, 1, 2})
        grid->setColumnStretch(column, 1);

    // activated fires only on a user choice; quiet_ also guards the interval list while the panel
    // is filling itself.
    connect(profileList_, &QComboBox::activated, this, [this](int position) {
        if (!quiet_) emit ProfileChosen(position);
    });
    // currentIndexChanged also fires when the code sets the index, which is why both handlers
    // return early while quiet_ is set.
    connect(firewallList_, &QComboBox::currentIndexChanged, this, &ConnectionFieldsPanel::FirewallChosen);
    connect(protocolList_, &QComboBox::currentIndexChanged, this, &ConnectionFieldsPanel::ProtocolChosen);
    connect(recordIntervalList_, &QComboBox::activated, this, [this](int position) {
        if (!quiet_) emit RecordIntervalChosen(recordIntervalList_->itemData(position).toInt());
    });
    connect(connectButton_, &QPushButton::clicked, this, &ConnectionFieldsPanel::ConnectClicked);
    // The filter catches focus leaving either password field so the length can be checked then.
    passwordField_->installEventFilter(this);
    enablePasswordField_->installEventFilter(this);
}

ConnectionFieldValues ConnectionFieldsPanel::Values() const
{
    ConnectionFieldValues values;
    values.firewall = firewallList_->currentIndex();
    values.protocol = protocolList_->currentIndex();
    values.address = addressField_->text();
    values.port = portField_->text();
    values.login = loginField_->text();
    values.password = passwordField_->text();
    values.enableUser = enableUserField_->text();
    values.enablePassword = enablePasswordField_->text();
    values.recordInterval = recordIntervalList_->currentData().toInt();
    return values;
}

void ConnectionFieldsPanel::SetValues(const ConnectionFieldValues& values)
{
    // Without quiet_, setting the protocol would run ProtocolChosen, overwriting the loaded port
    // and perhaps warning. Instead, the labels are set once at the end.
    quiet_ = true;
    // Any value other than the FortiGate position shows the ASA/PIX entry.
    firewallList_->setCurrentIndex(values.firewall == kFirewallPositionFortiGate ? kFirewallPositionFortiGate
                                                                                 : kFirewallPositionAsaPix);
    protocolList_->setCurrentIndex(values.protocol == kProtocolPositionTelnet ? kProtocolPositionTelnet
                                                                              : kProtocolPositionSsh);
    addressField_->setText(values.address);
    portField_->setText(values.port);
    loginField_->setText(values.login);
    passwordField_->setText(values.password);
    enableUserField_->setText(values.enableUser);
    enablePasswordField_->setText(values.enablePassword);
    int interval = recordIntervalList_->findData(values.recordInterval);
    // An interval not in the list, e.g. 7 seconds, falls back to the quick-connect interval. If
    // that is missing too, -1 leaves no item selected.
    if (interval < 0) interval = recordIntervalList_->findData(kQuickConnectRecordInterval);
    recordIntervalList_->setCurrentIndex(interval);
    ShowLabels(LabelsAfterFirewallChange(firewallList_->currentIndex(), protocolList_->currentIndex()));
    quiet_ = false;
}

ConnectionFieldLabels ConnectionFieldsPanel::Labels() const
{
    ConnectionFieldLabels labels;
    labels.login = loginLabel_->text();
    labels.password = passwordLabel_->text();
    labels.enableUser = enableUserLabel_->text();
    labels.enablePassword = enablePasswordLabel_->text();
    // The enable fields count as active only when both are enabled.
    labels.enableFieldsActive = enableUserField_->isEnabled() && enablePasswordField_->isEnabled();
    return labels;
}

void ConnectionFieldsPanel::ShowLabels(const ConnectionFieldLabels& labels)
{
    loginLabel_->setText(labels.login);
    passwordLabel_->setText(labels.password);
    enableUserLabel_->setText(labels.enableUser);
    enablePasswordLabel_->setText(labels.enablePassword);
    enableUserField_->setEnabled(labels.enableFieldsActive);
    enablePasswordField_->setEnabled(labels.enableFieldsActive);
}

void ConnectionFieldsPanel::FirewallChosen(int position)
{
    if (quiet_) return;
    ShowLabels(LabelsAfterFirewallChange(position, protocolList_->currentIndex()));
}

void ConnectionFieldsPanel::ProtocolChosen(int position)
{
    if (quiet_) return;
    const bool telnet = position == kProtocolPositionTelnet;
    // Switching protocol replaces whatever port was typed with that protocol's default port.
    portField_->setText(QString::number(DefaultPort(telnet ? kProtocolTelnet : kProtocolSsh)));
    // Labels() reads the current captions back from the widgets, so the enable captions and their
    // state survive the change.
    ShowLabels(LabelsAfterProtocolChange(Labels(), position));
    if (telnet) {
        DoNotShowWarning warning;
        warning.title = Latin1(kSshRecommendedTitle);
        warning.paragraphs = {Latin1(kSshRecommendedText)};
        warning.doNotShowName = Latin1(kSshRecommendedValue);
        // Warn may skip the warning when its name was silenced earlier.
        messages_.Warn(this, warning);
    }
}

bool ConnectionFieldsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The cast is valid because watched is one of the two password line edits. The base result is
    // returned so the focus event still reaches the field.
    if (event->type() == QEvent::FocusOut && (watched == passwordField_ || watched == enablePasswordField_))
        CheckPasswordLength(static_cast<const QLineEdit*>(watched));
    return QWidget::eventFilter(watched, event);
}

void ConnectionFieldsPanel::CheckPasswordLength(const QLineEdit* field)
{
    // Reported, never cut: the user decides what to do with the text.
    if (field->text().size() <= kMaxConnectPasswordLength) return;
    // The message names which of the two password fields is too long.
    const char* text = field == passwordField_ ? kLoginPasswordTooLong : kEnablePasswordTooLong;
    messages_.Open(this, WarningMessage(Latin1(text)));
}

void ConnectionFieldsPanel::SetProfileNames(const std::vector<std::string>& names)
{
    quiet_ = true;
    profileList_->clear();
    // Position 0 is always the quick-connect entry, so stored profile names start at position 1.
    profileList_->addItem(Latin1(kQuickConnectEntry));
    for (const std::string& name : names)
        profileList_->addItem(QString::fromStdString(name));
    profileList_->setCurrentIndex(0);
    quiet_ = false;
}

int ConnectionFieldsPanel::ProfilePositionOf(const QString& name) const
{
    // The search starts at 1 so a profile can never match the quick-connect entry; a return of 0
    // means no profile of that name.
    for (int position = 1; position < profileList_->count(); ++position)
        if (profileList_->itemText(position) == name) return position;
    return 0;
}

void ConnectionFieldsPanel::SelectProfilePosition(int position)
{
    quiet_ = true;
    // An out-of-range position selects the quick-connect entry instead.
    profileList_->setCurrentIndex(position >= 0 && position < profileList_->count() ? position : 0);
    quiet_ = false;
}

int ConnectionFieldsPanel::ProfilePosition() const { return profileList_->currentIndex(); }

QString ConnectionFieldsPanel::ProfileNameAt(int position) const
{
    // Position 0 (quick connect) and negative positions have no profile name.
    return position > 0 ? profileList_->itemText(position) : QString();
}

void ConnectionFieldsPanel::SetRecordIntervalEnabled(bool enabled) { recordIntervalList_->setEnabled(enabled); }

void ConnectionFieldsPanel::SetConnectEnabled(bool enabled) { connectButton_->setEnabled(enabled); }

}  // namespace qm::gui
