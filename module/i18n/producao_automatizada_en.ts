<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>CodigosErro</name>
    <message>
        <source>ERROR_0001: Não leitura de pré-etiqueta na balança</source>
        <translation>ERROR_0001: Pre-label not read at the scale</translation>
    </message>
    <message>
        <source>ERROR_0002: Não leitura de peso na balança</source>
        <translation>ERROR_0002: Weight not read at the scale</translation>
    </message>
    <message>
        <source>ERROR_0003: Peso fora do range ou diferente com o primário</source>
        <translation>ERROR_0003: Weight out of range or different from the primary</translation>
    </message>
    <message>
        <source>ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)</source>
        <translation>ERROR_0004: Code not generated at boxing (Box does not exist)</translation>
    </message>
    <message>
        <source>ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)</source>
        <translation>ERROR_0005: Code with a box label already made (Box already used)</translation>
    </message>
    <message>
        <source>ERROR_0006: Código sem ordem de produção</source>
        <translation>ERROR_0006: Code without a production order</translation>
    </message>
    <message>
        <source>ERROR_0007: Peso médio não coincide com pesagem</source>
        <translation>ERROR_0007: Average weight does not match the weighing</translation>
    </message>
    <message>
        <source>ERROR_0008: Peso abaixo do permitido</source>
        <translation>ERROR_0008: Weight below the allowed</translation>
    </message>
    <message>
        <source>ERROR_0009: Peso acima do permitido</source>
        <translation>ERROR_0009: Weight above the allowed</translation>
    </message>
    <message>
        <source>ERROR_0010: Não leitura de quantidade de peças</source>
        <translation>ERROR_0010: Piece count not read</translation>
    </message>
    <message>
        <source>ERROR_0011: Quantidade de peças abaixo do permitido</source>
        <translation>ERROR_0011: Piece count below the allowed</translation>
    </message>
    <message>
        <source>ERROR_0012: Quantidade de peças acima do permitido</source>
        <translation>ERROR_0012: Piece count above the allowed</translation>
    </message>
    <message>
        <source>ERROR_0013: Quantidade de OP acima do permitido</source>
        <translation>ERROR_0013: PO quantity above the allowed</translation>
    </message>
    <message>
        <source>ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática</source>
        <translation>ERROR_0014: Production line not active or not an automated line</translation>
    </message>
    <message>
        <source>ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos</source>
        <translation>ERROR_0015: Standard weight used outside the allowed minimum and maximum</translation>
    </message>
    <message>
        <source>ERROR_0016: Item já concluído!</source>
        <translation>ERROR_0016: Item already completed!</translation>
    </message>
    <message>
        <source>ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!</source>
        <translation>ERROR_0017: The piece count exceeds what the raw material that entered production still allows!</translation>
    </message>
    <message>
        <source>ERROR_0018: Coleta de amostra não realizada!</source>
        <translation>ERROR_0018: Sample not collected!</translation>
    </message>
    <message>
        <source>ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.</source>
        <translation>ERROR_0019: Label layout differs from the allowed character length.</translation>
    </message>
    <message>
        <source>ERROR_0020: Caixa selecionada para amostra.</source>
        <translation>ERROR_0020: Box selected as a sample.</translation>
    </message>
    <message>
        <source>ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!</source>
        <translation>ERROR_0021: This PO has already reached the weight planned for this product!</translation>
    </message>
    <message>
        <source>ERROR_0022: Falta pesar o restante da O.P</source>
        <translation>ERROR_0022: The rest of the PO is still to be weighed</translation>
    </message>
    <message>
        <source>ERROR_0023: Não leitura de pré-etiqueta na Aplipack</source>
        <translation>ERROR_0023: Pre-label not read at the Aplipack</translation>
    </message>
    <message>
        <source>ERROR_9992: Erro na impressão da etiqueta testeira</source>
        <translation>ERROR_9992: Error printing the box label</translation>
    </message>
    <message>
        <source>ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente</source>
        <translation>ERROR_9993: Error building the reading structure: tag count differs</translation>
    </message>
    <message>
        <source>ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros</source>
        <translation>ERROR_9994: Error reading the tag names from the parameter table</translation>
    </message>
    <message>
        <source>ERROR_9995: Tag referente ao servidor divergente ou não parametrizada</source>
        <translation>ERROR_9995: Server tag differs or is not configured</translation>
    </message>
    <message>
        <source>ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada</source>
        <translation>ERROR_9996: Reading identifier tag differs or is not configured</translation>
    </message>
    <message>
        <source>ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada</source>
        <translation>ERROR_9997: Scale data tag differs or is not configured</translation>
    </message>
    <message>
        <source>ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada</source>
        <translation>ERROR_9998: Read confirmation tag differs or is not configured</translation>
    </message>
    <message>
        <source>ERROR_9999: Erro geral</source>
        <translation>ERROR_9999: General error</translation>
    </message>
</context>
<context>
    <name>PainelEtiqueta</name>
    <message>
        <source>Última etiqueta impressa: clique para ampliar</source>
        <translation>Last label printed: click to enlarge</translation>
    </message>
    <message>
        <source>Nenhuma etiqueta impressa</source>
        <translation>No label printed yet</translation>
    </message>
    <message>
        <source>Última etiqueta: %1</source>
        <translation>Last label: %1</translation>
    </message>
    <message>
        <source>Última etiqueta impressa</source>
        <translation>Last label printed</translation>
    </message>
</context>
<context>
    <name>PainelResultado</name>
    <message>
        <source>Peso líquido</source>
        <translation>Net weight</translation>
    </message>
    <message>
        <source>Aceitas no turno</source>
        <translation>Accepted this shift</translation>
    </message>
    <message>
        <source>Rejeitadas no turno</source>
        <translation>Rejected this shift</translation>
    </message>
    <message>
        <source>Caixa %1</source>
        <translation>Box %1</translation>
    </message>
    <message>
        <source>Serial %1</source>
        <translation>Serial %1</translation>
    </message>
    <message>
        <source>Última caixa</source>
        <translation>Last box</translation>
    </message>
    <message>
        <source>Caixa aceita</source>
        <translation>Box accepted</translation>
    </message>
    <message>
        <source>%1 kg</source>
        <translation>%1 kg</translation>
    </message>
    <message>
        <source>Nenhuma caixa</source>
        <translation>No box yet</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>Não foi possível imprimir em "%1".</source>
        <translation>Could not print to "%1".</translation>
    </message>
    <message>
        <source>Imprimindo página %1 de %2</source>
        <translation>Printing page %1 of %2</translation>
    </message>
</context>
<context>
    <name>TF_Erro</name>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Copiar informações técnicas</source>
        <translation>Copy technical information</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Não foi possível obter a descrição do erro no banco de dados; a mensagem acima é a técnica. Motivo: %1</source>
        <translation>The error description could not be read from the database; the message above is the technical one. Reason: %1</translation>
    </message>
</context>
<context>
    <name>TF_EtiquetasDevidas</name>
    <message>
        <source>Etiquetas pendentes</source>
        <translation>Owed labels</translation>
    </message>
    <message>
        <source>Caixa</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>Registrada em</source>
        <translation>Registered at</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Peso líquido</source>
        <translation>Net weight</translation>
    </message>
    <message>
        <source>Motivo</source>
        <translation>Cause</translation>
    </message>
    <message>
        <source>Reimprimir selecionadas</source>
        <translation>Reprint selected</translation>
    </message>
    <message>
        <source>Reimprimir todas</source>
        <translation>Reprint all</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1 etiquetas pendentes (as primeiras %2 na lista)</source>
        <translation>%1 owed labels (the first %2 listed)</translation>
    </message>
    <message>
        <source>%1 etiquetas pendentes</source>
        <translation>%1 owed labels</translation>
    </message>
</context>
<context>
    <name>TF_MensagemPadrao</name>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>&amp;Sim</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Não</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>TF_PainelTurno</name>
    <message>
        <source> (OP %1)</source>
        <translation> (PO %1)</translation>
    </message>
    <message>
        <source>Turno em resumo</source>
        <translation>Shift at a glance</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>%1 - %2 caixas</source>
        <translation>%1 - %2 boxes</translation>
    </message>
    <message>
        <source>Todas as linhas</source>
        <translation>All lines</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 - %2</translation>
    </message>
    <message>
        <source>Nenhuma caixa foi registrada ou rejeitada em %1 na produção de %2.</source>
        <translation>No box was registered or rejected on %1 for the production of %2.</translation>
    </message>
    <message>
        <source>todas as linhas</source>
        <translation>all lines</translation>
    </message>
    <message>
        <source>Caixas aceitas</source>
        <translation>Boxes accepted</translation>
    </message>
    <message>
        <source>Caixas rejeitadas</source>
        <translation>Boxes rejected</translation>
    </message>
    <message>
        <source>Outros registros</source>
        <translation>Other records</translation>
    </message>
    <message>
        <source>Último registro</source>
        <translation>Last record</translation>
    </message>
    <message>
        <source>Sobrepeso do dia</source>
        <translation>Give-away of the day</translation>
    </message>
    <message>
        <source>%1 kg (%2 %)</source>
        <translation>%1 kg (%2 %)</translation>
    </message>
    <message>
        <source>Caixas do item</source>
        <translation>Boxes of the item</translation>
    </message>
    <message>
        <source>Peso líquido médio</source>
        <translation>Mean net weight</translation>
    </message>
    <message>
        <source>%1 kg</source>
        <translation>%1 kg</translation>
    </message>
    <message>
        <source>Desvio padrão</source>
        <translation>Standard deviation</translation>
    </message>
    <message>
        <source>Menor / maior</source>
        <translation>Lowest / highest</translation>
    </message>
    <message>
        <source>%1 / %2 kg</source>
        <translation>%1 / %2 kg</translation>
    </message>
    <message>
        <source>Peso total</source>
        <translation>Total weight</translation>
    </message>
    <message>
        <source>Peso padrão</source>
        <translation>Standard weight</translation>
    </message>
    <message>
        <source>Limites</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>%1 a %2 kg</source>
        <translation>%1 to %2 kg</translation>
    </message>
    <message>
        <source>Sobrepeso (acima do padrão)</source>
        <translation>Give-away (above the standard)</translation>
    </message>
    <message>
        <source>sem peso padrão</source>
        <translation>no standard weight</translation>
    </message>
    <message>
        <source>Pesos líquidos das caixas aceitas</source>
        <translation>Net weights of the accepted boxes</translation>
    </message>
    <message>
        <source>Nenhuma caixa aceita: não há pesos a mostrar.</source>
        <translation>No box accepted: there are no weights to show.</translation>
    </message>
    <message>
        <source>Caixas por faixa de %1 kg</source>
        <translation>Boxes per %1 kg band</translation>
    </message>
    <message>
        <source>Mínimo %1 kg</source>
        <translation>Minimum %1 kg</translation>
    </message>
    <message>
        <source>Padrão %1 kg</source>
        <translation>Standard %1 kg</translation>
    </message>
    <message>
        <source>Máximo %1 kg</source>
        <translation>Maximum %1 kg</translation>
    </message>
    <message>
        <source>Peso líquido (kg)</source>
        <translation>Net weight (kg)</translation>
    </message>
    <message>
        <source>Caixas</source>
        <translation>Boxes</translation>
    </message>
    <message>
        <source>Rejeições por código de erro</source>
        <translation>Rejections by error code</translation>
    </message>
    <message>
        <source>Nenhuma caixa rejeitada.</source>
        <translation>No box rejected.</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>General errors</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Box already used</translation>
    </message>
    <message>
        <source>Caixas por hora</source>
        <translation>Boxes per hour</translation>
    </message>
    <message>
        <source>Nenhuma caixa aceita ou rejeitada.</source>
        <translation>No box accepted or rejected.</translation>
    </message>
    <message>
        <source>Aceitas</source>
        <translation>Accepted</translation>
    </message>
    <message>
        <source>Rejeitadas</source>
        <translation>Rejected</translation>
    </message>
    <message>
        <source>Não foi possível gravar o arquivo %1</source>
        <translation>The file %1 could not be written</translation>
    </message>
    <message>
        <source>Linha de produção %1 não existe</source>
        <translation>Production line %1 does not exist</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TF_Preview</name>
    <message>
        <source>Visualização</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Fechar a janela</source>
        <translation>Close the window</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Print the report</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Paginação</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>Primeira página</source>
        <translation>First page</translation>
    </message>
    <message>
        <source>Página anterior</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>Ir para a página ...</source>
        <translation>Go to page ...</translation>
    </message>
    <message>
        <source>Próxima página</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>Última página</source>
        <translation>Last page</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Imprime</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Ir para página ...</source>
        <translation>Go to page ...</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Nenhuma impressora padrão está instalada.</source>
        <translation>No default printer is installed.</translation>
    </message>
</context>
<context>
    <name>TF_ProcessarContabilizacaoInconsistencia</name>
    <message>
        <source>Inconsistências Contábeis</source>
        <translation>Accounting Inconsistencies</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Print the report</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Empresa</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Espécie</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Documento</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Nenhuma impressora padrão está instalada.</source>
        <translation>No default printer is installed.</translation>
    </message>
</context>
<context>
    <name>TF_ProducaoAutomatizada</name>
    <message>
        <source>Registro</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Peso Bruto</source>
        <translation>Gross Weight</translation>
    </message>
    <message>
        <source>Tara</source>
        <translation>Tare</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Net Weight</translation>
    </message>
    <message>
        <source>Qtd</source>
        <translation>Qty</translation>
    </message>
    <message>
        <source>OP</source>
        <translation>PO</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Produção Automática - Asuan</source>
        <translation>Automatic Production - Asuan</translation>
    </message>
    <message>
        <source>Linha de Produção</source>
        <translation>Production Line</translation>
    </message>
    <message>
        <source>Data de Produção</source>
        <translation>Production Date</translation>
    </message>
    <message>
        <source>Estação de Trabalho</source>
        <translation>Workstation</translation>
    </message>
    <message>
        <source>Atualiza Informações</source>
        <translation>Refresh Information</translation>
    </message>
    <message>
        <source>Tabela de Erros PLC/ERP</source>
        <translation>PLC/ERP Error Table</translation>
    </message>
    <message>
        <source>Legendas:</source>
        <translation>Legend:</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>General errors</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Box already used</translation>
    </message>
    <message>
        <source>- Parar Automação Asuan</source>
        <translation>- Stop Asuan Automation</translation>
    </message>
    <message>
        <source>Reiniciar Processo Automaticamente</source>
        <translation>Restart Process Automatically</translation>
    </message>
    <message>
        <source>Monitorar</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Produção Automática - Conexão Balança/Leitor Serial</source>
        <translation>Automatic Production - Scale/Serial Reader Connection</translation>
    </message>
    <message>
        <source>Aguardando iniciar o processo...</source>
        <translation>Waiting to start the process...</translation>
    </message>
    <message>
        <source>Aguardando a pesagem...</source>
        <translation>Waiting for weighing...</translation>
    </message>
    <message>
        <source>Turno em resumo: pesos, rejeições e caixas por hora</source>
        <translation>Shift at a glance: weights, rejections and boxes per hour</translation>
    </message>
    <message>
        <source>Banco de dados indisponível - caixas recusadas, reconectando...</source>
        <translation>Database unavailable - boxes refused, reconnecting...</translation>
    </message>
    <message>
        <source>O banco de dados está indisponível (%1). As caixas são recusadas com ERROR_9999 até ele voltar; a estação reconecta sozinha.</source>
        <translation>The database is unavailable (%1). Boxes are refused with ERROR_9999 until it is back; the station reconnects by itself.</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Parado</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando...</source>
        <translation>ERP Available - Waiting...</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando Retorno Server Aplipack...</source>
        <translation>ERP Available - Waiting for the Aplipack Server...</translation>
    </message>
    <message>
        <source>Lendo Peso...</source>
        <translation>Reading Weight...</translation>
    </message>
    <message>
        <source>Executando Processo...</source>
        <translation>Running Process...</translation>
    </message>
    <message>
        <source>A estação não está escutando o controlador: porta %1 indisponível</source>
        <translation>The station is not listening to the controller: port %1 unavailable</translation>
    </message>
    <message>
        <source>Sem conexão com o controlador Aplipack - reconectando...</source>
        <translation>No connection to the Aplipack controller - reconnecting...</translation>
    </message>
    <message>
        <source>PLC desconectado</source>
        <translation>PLC disconnected</translation>
    </message>
    <message>
        <source>Leitor de etiquetas desconectado (porta %1) - reconectando...</source>
        <translation>Label reader disconnected (port %1) - reconnecting...</translation>
    </message>
    <message>
        <source>Balança desconectada (porta %1) - reconectando...</source>
        <translation>Scale disconnected (port %1) - reconnecting...</translation>
    </message>
    <message>
        <source>Balança em rede desconectada (%1) - reconectando...</source>
        <translation>Network scale disconnected (%1) - reconnecting...</translation>
    </message>
    <message>
        <source>Conexão recusada de %1: a linha espera %2</source>
        <translation>Connection refused from %1: the line expects %2</translation>
    </message>
    <message>
        <source>Conexão recusada de %1: a linha não tem host do controlador (host_automatizacao)</source>
        <translation>Connection refused from %1: the line has no controller host (host_automatizacao)</translation>
    </message>
    <message>
        <source>A linha não tem host do controlador (host_automatizacao): nenhuma conexão será aceita</source>
        <translation>The line has no controller host (host_automatizacao): no connection will be accepted</translation>
    </message>
    <message>
        <source>O host do controlador %1 não resolve: nenhuma conexão será aceita</source>
        <translation>The controller host %1 does not resolve: no connection will be accepted</translation>
    </message>
    <message>
        <source>Reimprimir pendentes</source>
        <translation>Reprint owed labels</translation>
    </message>
    <message>
        <source>Etiquetas pendentes: %1</source>
        <translation>Labels owed: %1</translation>
    </message>
    <message>
        <source>Impressora com falha: %1</source>
        <translation>Printer fault: %1</translation>
    </message>
    <message>
        <source>Impressora mais lenta que a linha: %1 etiquetas aguardando</source>
        <translation>Printer slower than the line: %1 labels waiting</translation>
    </message>
    <message>
        <source>Lista as etiquetas das caixas registradas que não foram impressas a tempo, para reimprimir</source>
        <translation>Lists the labels of registered boxes that were not printed in time, to reprint them</translation>
    </message>
    <message>
        <source>Reimpressão concluída: %1 etiquetas impressas, %2 não impressas</source>
        <translation>Reprint done: %1 labels printed, %2 not printed</translation>
    </message>
    <message>
        <source>Reimpressão de %1 etiquetas pendentes pedida</source>
        <translation>Reprint of %1 owed labels requested</translation>
    </message>
</context>
</TS>