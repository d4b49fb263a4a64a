<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>CodigosErro</name>
    <message>
        <source>ERROR_0001: Não leitura de pré-etiqueta na balança</source>
        <translation>ERROR_0001: No lectura de pre-etiqueta en la balanza</translation>
    </message>
    <message>
        <source>ERROR_0002: Não leitura de peso na balança</source>
        <translation>ERROR_0002: No lectura de peso en la balanza</translation>
    </message>
    <message>
        <source>ERROR_0003: Peso fora do range ou diferente com o primário</source>
        <translation>ERROR_0003: Peso fuera del rango o diferente del primario</translation>
    </message>
    <message>
        <source>ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)</source>
        <translation>ERROR_0004: Código no generado en el encajonado (Caja no existe)</translation>
    </message>
    <message>
        <source>ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)</source>
        <translation>ERROR_0005: Código con etiqueta de caja generada (Caja ya utilizada)</translation>
    </message>
    <message>
        <source>ERROR_0006: Código sem ordem de produção</source>
        <translation>ERROR_0006: Código sin orden de producción</translation>
    </message>
    <message>
        <source>ERROR_0007: Peso médio não coincide com pesagem</source>
        <translation>ERROR_0007: Peso medio no coincide con el pesaje</translation>
    </message>
    <message>
        <source>ERROR_0008: Peso abaixo do permitido</source>
        <translation>ERROR_0008: Peso por debajo del permitido</translation>
    </message>
    <message>
        <source>ERROR_0009: Peso acima do permitido</source>
        <translation>ERROR_0009: Peso por encima del permitido</translation>
    </message>
    <message>
        <source>ERROR_0010: Não leitura de quantidade de peças</source>
        <translation>ERROR_0010: No lectura de cantidad de piezas</translation>
    </message>
    <message>
        <source>ERROR_0011: Quantidade de peças abaixo do permitido</source>
        <translation>ERROR_0011: Cantidad de piezas por debajo del permitido</translation>
    </message>
    <message>
        <source>ERROR_0012: Quantidade de peças acima do permitido</source>
        <translation>ERROR_0012: Cantidad de piezas por encima del permitido</translation>
    </message>
    <message>
        <source>ERROR_0013: Quantidade de OP acima do permitido</source>
        <translation>ERROR_0013: Cantidad de OP por encima del permitido</translation>
    </message>
    <message>
        <source>ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática</source>
        <translation>ERROR_0014: Línea de producción no está activa o no pertenece a la línea automática</translation>
    </message>
    <message>
        <source>ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos</source>
        <translation>ERROR_0015: Uso de peso estándar fuera del límite mínimo y máximo permitidos</translation>
    </message>
    <message>
        <source>ERROR_0016: Item já concluído!</source>
        <translation>ERROR_0016: ¡Ítem ya concluido!</translation>
    </message>
    <message>
        <source>ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!</source>
        <translation>ERROR_0017: ¡La cantidad de piezas informada superó la cantidad restante posible respecto a la materia prima que entró en la producción!</translation>
    </message>
    <message>
        <source>ERROR_0018: Coleta de amostra não realizada!</source>
        <translation>ERROR_0018: ¡Recolección de muestra no realizada!</translation>
    </message>
    <message>
        <source>ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.</source>
        <translation>ERROR_0019: Layout de etiqueta con diferencia en el tamaño de caracteres permitidos.</translation>
    </message>
    <message>
        <source>ERROR_0020: Caixa selecionada para amostra.</source>
        <translation>ERROR_0020: Caja seleccionada para muestra.</translation>
    </message>
    <message>
        <source>ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!</source>
        <translation>ERROR_0021: ¡Esta O.P ya alcanzó la cantidad de peso programada para este producto!</translation>
    </message>
    <message>
        <source>ERROR_0022: Falta pesar o restante da O.P</source>
        <translation>ERROR_0022: Falta pesar el resto de la O.P</translation>
    </message>
    <message>
        <source>ERROR_0023: Não leitura de pré-etiqueta na Aplipack</source>
        <translation>ERROR_0023: No lectura de pre-etiqueta en la Aplipack</translation>
    </message>
    <message>
        <source>ERROR_9992: Erro na impressão da etiqueta testeira</source>
        <translation>ERROR_9992: Error en la impresión de la etiqueta testera</translation>
    </message>
    <message>
        <source>ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente</source>
        <translation>ERROR_9993: Error al montar la estructura de lectura: Cantidad de tags divergente</translation>
    </message>
    <message>
        <source>ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros</source>
        <translation>ERROR_9994: Error al buscar los nombres de los tags en la tabla de parámetros</translation>
    </message>
    <message>
        <source>ERROR_9995: Tag referente ao servidor divergente ou não parametrizada</source>
        <translation>ERROR_9995: Tag del servidor divergente o no parametrizada</translation>
    </message>
    <message>
        <source>ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada</source>
        <translation>ERROR_9996: Tag del identificador de lectura divergente o no parametrizada</translation>
    </message>
    <message>
        <source>ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada</source>
        <translation>ERROR_9997: Tag de los datos de la balanza divergente o no parametrizada</translation>
    </message>
    <message>
        <source>ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada</source>
        <translation>ERROR_9998: Tag de confirmación de lectura divergente o no parametrizada</translation>
    </message>
    <message>
        <source>ERROR_9999: Erro geral</source>
        <translation>ERROR_9999: Error general</translation>
    </message>
</context>
<context>
    <name>PainelEtiqueta</name>
    <message>
        <source>Última etiqueta impressa: clique para ampliar</source>
        <translation>Última etiqueta impresa: haga clic para ampliar</translation>
    </message>
    <message>
        <source>Nenhuma etiqueta impressa</source>
        <translation>Ninguna etiqueta impresa</translation>
    </message>
    <message>
        <source>Última etiqueta: %1</source>
        <translation>Última etiqueta: %1</translation>
    </message>
    <message>
        <source>Última etiqueta impressa</source>
        <translation>Última etiqueta impresa</translation>
    </message>
</context>
<context>
    <name>PainelResultado</name>
    <message>
        <source>Peso líquido</source>
        <translation>Peso neto</translation>
    </message>
    <message>
        <source>Aceitas no turno</source>
        <translation>Aceptadas en el turno</translation>
    </message>
    <message>
        <source>Rejeitadas no turno</source>
        <translation>Rechazadas en el turno</translation>
    </message>
    <message>
        <source>Caixa %1</source>
        <translation>Caja %1</translation>
    </message>
    <message>
        <source>Serial %1</source>
        <translation>Serial %1</translation>
    </message>
    <message>
        <source>Última caixa</source>
        <translation>Última caja</translation>
    </message>
    <message>
        <source>Caixa aceita</source>
        <translation>Caja aceptada</translation>
    </message>
    <message>
        <source>%1 kg</source>
        <translation>%1 kg</translation>
    </message>
    <message>
        <source>Nenhuma caixa</source>
        <translation>Ninguna caja</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>Não foi possível imprimir em "%1".</source>
        <translation>No se pudo imprimir en "%1".</translation>
    </message>
    <message>
        <source>Imprimindo página %1 de %2</source>
        <translation>Imprimiendo página %1 de %2</translation>
    </message>
</context>
<context>
    <name>TF_Erro</name>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Copiar informações técnicas</source>
        <translation>Copiar información técnica</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Não foi possível obter a descrição do erro no banco de dados; a mensagem acima é a técnica. Motivo: %1</source>
        <translation>No se pudo obtener la descripción del error en la base de datos; el mensaje anterior es el técnico. Motivo: %1</translation>
    </message>
</context>
<context>
    <name>TF_EtiquetasDevidas</name>
    <message>
        <source>Etiquetas pendentes</source>
        <translation>Etiquetas pendientes</translation>
    </message>
    <message>
        <source>Caixa</source>
        <translation>Caja</translation>
    </message>
    <message>
        <source>Registrada em</source>
        <translation>Registrada el</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Peso líquido</source>
        <translation>Peso neto</translation>
    </message>
    <message>
        <source>Motivo</source>
        <translation>Motivo</translation>
    </message>
    <message>
        <source>Reimprimir selecionadas</source>
        <translation>Reimprimir seleccionadas</translation>
    </message>
    <message>
        <source>Reimprimir todas</source>
        <translation>Reimprimir todas</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>%1 etiquetas pendentes (as primeiras %2 na lista)</source>
        <translation>%1 etiquetas pendientes (las primeras %2 en la lista)</translation>
    </message>
    <message>
        <source>%1 etiquetas pendentes</source>
        <translation>%1 etiquetas pendientes</translation>
    </message>
</context>
<context>
    <name>TF_MensagemPadrao</name>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>&amp;Sim</source>
        <translation>&amp;Sí</translation>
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
        <translation> (OP %1)</translation>
    </message>
    <message>
        <source>Turno em resumo</source>
        <translation>Turno en resumen</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Ítem</translation>
    </message>
    <message>
        <source>%1 - %2 caixas</source>
        <translation>%1 - %2 cajas</translation>
    </message>
    <message>
        <source>Todas as linhas</source>
        <translation>Todas las líneas</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 - %2</translation>
    </message>
    <message>
        <source>Nenhuma caixa foi registrada ou rejeitada em %1 na produção de %2.</source>
        <translation>Ninguna caja fue registrada o rechazada en %1 en la producción de %2.</translation>
    </message>
    <message>
        <source>todas as linhas</source>
        <translation>todas las líneas</translation>
    </message>
    <message>
        <source>Caixas aceitas</source>
        <translation>Cajas aceptadas</translation>
    </message>
    <message>
        <source>Caixas rejeitadas</source>
        <translation>Cajas rechazadas</translation>
    </message>
    <message>
        <source>Outros registros</source>
        <translation>Otros registros</translation>
    </message>
    <message>
        <source>Último registro</source>
        <translation>Último registro</translation>
    </message>
    <message>
        <source>Sobrepeso do dia</source>
        <translation>Sobrepeso del día</translation>
    </message>
    <message>
        <source>%1 kg (%2 %)</source>
        <translation>%1 kg (%2 %)</translation>
    </message>
    <message>
        <source>Caixas do item</source>
        <translation>Cajas del ítem</translation>
    </message>
    <message>
        <source>Peso líquido médio</source>
        <translation>Peso neto medio</translation>
    </message>
    <message>
        <source>%1 kg</source>
        <translation>%1 kg</translation>
    </message>
    <message>
        <source>Desvio padrão</source>
        <translation>Desviación estándar</translation>
    </message>
    <message>
        <source>Menor / maior</source>
        <translation>Menor / mayor</translation>
    </message>
    <message>
        <source>%1 / %2 kg</source>
        <translation>%1 / %2 kg</translation>
    </message>
    <message>
        <source>Peso total</source>
        <translation>Peso total</translation>
    </message>
    <message>
        <source>Peso padrão</source>
        <translation>Peso estándar</translation>
    </message>
    <message>
        <source>Limites</source>
        <translation>Límites</translation>
    </message>
    <message>
        <source>%1 a %2 kg</source>
        <translation>%1 a %2 kg</translation>
    </message>
    <message>
        <source>Sobrepeso (acima do padrão)</source>
        <translation>Sobrepeso (sobre el estándar)</translation>
    </message>
    <message>
        <source>sem peso padrão</source>
        <translation>sin peso estándar</translation>
    </message>
    <message>
        <source>Pesos líquidos das caixas aceitas</source>
        <translation>Pesos netos de las cajas aceptadas</translation>
    </message>
    <message>
        <source>Nenhuma caixa aceita: não há pesos a mostrar.</source>
        <translation>Ninguna caja aceptada: no hay pesos que mostrar.</translation>
    </message>
    <message>
        <source>Caixas por faixa de %1 kg</source>
        <translation>Cajas por franja de %1 kg</translation>
    </message>
    <message>
        <source>Mínimo %1 kg</source>
        <translation>Mínimo %1 kg</translation>
    </message>
    <message>
        <source>Padrão %1 kg</source>
        <translation>Estándar %1 kg</translation>
    </message>
    <message>
        <source>Máximo %1 kg</source>
        <translation>Máximo %1 kg</translation>
    </message>
    <message>
        <source>Peso líquido (kg)</source>
        <translation>Peso neto (kg)</translation>
    </message>
    <message>
        <source>Caixas</source>
        <translation>Cajas</translation>
    </message>
    <message>
        <source>Rejeições por código de erro</source>
        <translation>Rechazos por código de error</translation>
    </message>
    <message>
        <source>Nenhuma caixa rejeitada.</source>
        <translation>Ninguna caja rechazada.</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>Errores generales</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Caja ya utilizada</translation>
    </message>
    <message>
        <source>Caixas por hora</source>
        <translation>Cajas por hora</translation>
    </message>
    <message>
        <source>Nenhuma caixa aceita ou rejeitada.</source>
        <translation>Ninguna caja aceptada o rechazada.</translation>
    </message>
    <message>
        <source>Aceitas</source>
        <translation>Aceptadas</translation>
    </message>
    <message>
        <source>Rejeitadas</source>
        <translation>Rechazadas</translation>
    </message>
    <message>
        <source>Não foi possível gravar o arquivo %1</source>
        <translation>No fue posible grabar el archivo %1</translation>
    </message>
    <message>
        <source>Linha de produção %1 não existe</source>
        <translation>La línea de producción %1 no existe</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>TF_Preview</name>
    <message>
        <source>Visualização</source>
        <translation>Vista previa</translation>
    </message>
    <message>
        <source>Fechar a janela</source>
        <translation>Cerrar la ventana</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Imprimir el informe</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Imprime</translation>
    </message>
    <message>
        <source>Paginação</source>
        <translation>Paginación</translation>
    </message>
    <message>
        <source>Primeira página</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Página anterior</source>
        <translation>Página anterior</translation>
    </message>
    <message>
        <source>Ir para a página ...</source>
        <translation>Ir a la página ...</translation>
    </message>
    <message>
        <source>Próxima página</source>
        <translation>Página siguiente</translation>
    </message>
    <message>
        <source>Última página</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Imprime</source>
        <translation>Imprime</translation>
    </message>
    <message>
        <source>Ir para página ...</source>
        <translation>Ir a página ...</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Página %1 de %2</translation>
    </message>
    <message>
        <source>Nenhuma impressora padrão está instalada.</source>
        <translation>No hay ninguna impresora predeterminada instalada.</translation>
    </message>
</context>
<context>
    <name>TF_ProcessarContabilizacaoInconsistencia</name>
    <message>
        <source>Inconsistências Contábeis</source>
        <translation>Inconsistencias Contables</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Imprime</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Imprimir el informe</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Empresa</source>
        <translation>Empresa</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Clave</translation>
    </message>
    <message>
        <source>Espécie</source>
        <translation>Especie</translation>
    </message>
    <message>
        <source>Documento</source>
        <translation>Documento</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Nenhuma impressora padrão está instalada.</source>
        <translation>No hay ninguna impresora predeterminada instalada.</translation>
    </message>
</context>
<context>
    <name>TF_ProducaoAutomatizada</name>
    <message>
        <source>Registro</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Peso Bruto</source>
        <translation>Peso Bruto</translation>
    </message>
    <message>
        <source>Tara</source>
        <translation>Tara</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Peso Neto</translation>
    </message>
    <message>
        <source>Qtd</source>
        <translation>Cant</translation>
    </message>
    <message>
        <source>OP</source>
        <translation>OP</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>Produção Automática - Asuan</source>
        <translation>Producción Automática - Asuan</translation>
    </message>
    <message>
        <source>Linha de Produção</source>
        <translation>Línea de Producción</translation>
    </message>
    <message>
        <source>Data de Produção</source>
        <translation>Fecha de Producción</translation>
    </message>
    <message>
        <source>Estação de Trabalho</source>
        <translation>Estación de Trabajo</translation>
    </message>
    <message>
        <source>Atualiza Informações</source>
        <translation>Actualiza Informaciones</translation>
    </message>
    <message>
        <source>Tabela de Erros PLC/ERP</source>
        <translation>Tabla de Errores PLC/ERP</translation>
    </message>
    <message>
        <source>Legendas:</source>
        <translation>Leyendas:</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>Errores generales</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Caja ya utilizada</translation>
    </message>
    <message>
        <source>- Parar Automação Asuan</source>
        <translation>- Parar Automatización Asuan</translation>
    </message>
    <message>
        <source>Reiniciar Processo Automaticamente</source>
        <translation>Reiniciar Proceso Automáticamente</translation>
    </message>
    <message>
        <source>Monitorar</source>
        <translation>Monitorear</translation>
    </message>
    <message>
        <source>Produção Automática - Conexão Balança/Leitor Serial</source>
        <translation>Producción Automática - Conexión Balanza/Lector Serial</translation>
    </message>
    <message>
        <source>Aguardando iniciar o processo...</source>
        <translation>Esperando iniciar el proceso...</translation>
    </message>
    <message>
        <source>Aguardando a pesagem...</source>
        <translation>Esperando el pesaje...</translation>
    </message>
    <message>
        <source>Turno em resumo: pesos, rejeições e caixas por hora</source>
        <translation>Turno en resumen: pesos, rechazos y cajas por hora</translation>
    </message>
    <message>
        <source>Banco de dados indisponível - caixas recusadas, reconectando...</source>
        <translation>Base de datos no disponible - cajas rechazadas, reconectando...</translation>
    </message>
    <message>
        <source>O banco de dados está indisponível (%1). As caixas são recusadas com ERROR_9999 até ele voltar; a estação reconecta sozinha.</source>
        <translation>La base de datos no está disponible (%1). Las cajas se rechazan con ERROR_9999 hasta que vuelva; la estación se reconecta sola.</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Iniciar</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Parado</source>
        <translation>Detenido</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando...</source>
        <translation>ERP Disponible - Esperando...</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando Retorno Server Aplipack...</source>
        <translation>ERP Disponible - Esperando Respuesta del Servidor Aplipack...</translation>
    </message>
    <message>
        <source>Lendo Peso...</source>
        <translation>Leyendo Peso...</translation>
    </message>
    <message>
        <source>Executando Processo...</source>
        <translation>Ejecutando Proceso...</translation>
    </message>
    <message>
        <source>A estação não está escutando o controlador: porta %1 indisponível</source>
        <translation>La estación no está escuchando al controlador: puerto %1 no disponible</translation>
    </message>
    <message>
        <source>Sem conexão com o controlador Aplipack - reconectando...</source>
        <translation>Sin conexión con el controlador Aplipack - reconectando...</translation>
    </message>
    <message>
        <source>PLC desconectado</source>
        <translation>PLC desconectado</translation>
    </message>
    <message>
        <source>Leitor de etiquetas desconectado (porta %1) - reconectando...</source>
        <translation>Lector de etiquetas desconectado (puerto %1) - reconectando...</translation>
    </message>
    <message>
        <source>Balança desconectada (porta %1) - reconectando...</source>
        <translation>Balanza desconectada (puerto %1) - reconectando...</translation>
    </message>
    <message>
        <source>Balança em rede desconectada (%1) - reconectando...</source>
        <translation>Balanza en red desconectada (%1) - reconectando...</translation>
    </message>
    <message>
        <source>Conexão recusada de %1: a linha espera %2</source>
        <translation>Conexión rechazada de %1: la línea espera %2</translation>
    </message>
    <message>
        <source>Conexão recusada de %1: a linha não tem host do controlador (host_automatizacao)</source>
        <translation>Conexión rechazada de %1: la línea no tiene host del controlador (host_automatizacao)</translation>
    </message>
    <message>
        <source>A linha não tem host do controlador (host_automatizacao): nenhuma conexão será aceita</source>
        <translation>La línea no tiene host del controlador (host_automatizacao): no se aceptará ninguna conexión</translation>
    </message>
    <message>
        <source>O host do controlador %1 não resolve: nenhuma conexão será aceita</source>
        <translation>El host del controlador %1 no se resuelve: no se aceptará ninguna conexión</translation>
    </message>
    <message>
        <source>Reimprimir pendentes</source>
        <translation>Reimprimir pendientes</translation>
    </message>
    <message>
        <source>Etiquetas pendentes: %1</source>
        <translation>Etiquetas pendientes: %1</translation>
    </message>
    <message>
        <source>Impressora com falha: %1</source>
        <translation>Impresora con falla: %1</translation>
    </message>
    <message>
        <source>Impressora mais lenta que a linha: %1 etiquetas aguardando</source>
        <translation>Impresora más lenta que la línea: %1 etiquetas esperando</translation>
    </message>
    <message>
        <source>Lista as etiquetas das caixas registradas que não foram impressas a tempo, para reimprimir</source>
        <translation>Lista las etiquetas de las cajas registradas que no se imprimieron a tiempo, para reimprimir</translation>
    </message>
    <message>
        <source>Reimpressão concluída: %1 etiquetas impressas, %2 não impressas</source>
        <translation>Reimpresión concluida: %1 etiquetas impresas, %2 no impresas</translation>
    </message>
    <message>
        <source>Reimpressão de %1 etiquetas pendentes pedida</source>
        <translation>Reimpresión de %1 etiquetas pendientes pedida</translation>
    </message>
</context>
</TS>