// The "Message Handling:" and "Delivery Failures:" groups of the SMTP and
// UUCP channels' Advanced pages: the outbound conversion (off while messages
// must be encrypted), the delivery-failure choice and the original message.
#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace qor::admin::setup::channels {

class MessageHandlingForm {
 public:
  // Builds both groups as children of page; the caller lays them out.
  explicit MessageHandlingForm(QWidget* page);

  QGroupBox* MessageGroup() const { return messageGroup_; }
  QGroupBox* FailureGroup() const { return failureGroup_; }
  QComboBox* Delivery() const { return delivery_; }
  QCheckBox* Bounce() const { return bounce_; }

  // Page: any page with conversion, encrypt, deliveryFailure and bounceMsg.
  template <typename Page>
  void Show(const Page& page) {
    Show(page.conversion, page.encrypt, page.deliveryFailure, page.bounceMsg);
  }
  template <typename Page>
  void Collect(Page& page) const {
    Collect(page.conversion, page.encrypt, page.deliveryFailure, page.bounceMsg);
  }

 private:
  void Show(int conversion, bool encrypt, int deliveryFailure, bool bounceMsg);
  void Collect(int& conversion, bool& encrypt, int& deliveryFailure, bool& bounceMsg) const;

  QGroupBox *messageGroup_ = nullptr, *failureGroup_ = nullptr;
  QComboBox *conversion_ = nullptr, *delivery_ = nullptr;
  QLabel* conversionLabel_ = nullptr;
  QCheckBox *encrypt_ = nullptr, *bounce_ = nullptr;
};

}  // namespace qor::admin::setup::channels
