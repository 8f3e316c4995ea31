/*
 * Ties the ClientInfo record's lifetime to the engine and registers its meta types.
 */
#include "engine/client_engine.h"

ClientEngine::ClientEngine() : QObject(nullptr), clientInfo(new ClientInfo) { registerEngineMetaTypes(); }

ClientEngine::~ClientEngine() { delete clientInfo; }

ClientInfo* ClientEngine::getClientInfo() { return clientInfo; }
