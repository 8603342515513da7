// smtpsend <channel directory>: delivers the channel's outbound Internet mail.
#include "transports/smtpsend/sender.h"

int main(int argc, char** argv) { return qor::transports::smtpsend::RunSmtpSend(argc, argv); }
